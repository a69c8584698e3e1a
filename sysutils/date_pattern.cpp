/*
 * Turns a tokenized date form into the pattern text that RegionalSettings holds. AppendLiteral
 * builds the token list, and TakeDatePattern picks one separator from it, then writes fields as
 * they are and literals quoted where needed. Settings change only once a field has been found.
 */
#include "sysutils/date_pattern.h"

namespace tamwick::date_pattern {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The date separator is a single punctuation mark standing alone between two fields; where the
// locale has none ("%Y年%m月%d日"), its literals stay as they are.
char FindDateSeparator(const std::vector<DateToken>& tokens) {
  // The first and last tokens are left out because a separator needs a field on both sides;
  // AppendLiteral merges adjoining literals, so the neighbours of a literal are fields. In
  // "d.m.yyyy." the first '.' is chosen, not the trailing one.
  for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
    const std::string& t = tokens[i].text;
    if (!tokens[i].field && t.size() == 1 && IsAsciiPunct(t[0]) && t[0] != '"' && t[0] != '\'') {
      return t[0];
    }
  }
  return 0;
}

std::string QuotedLiteral(std::string_view text, char separator) {
  std::string pattern;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Tested before the quoting cases, so that a separator of '/' is written bare. The character
    // is replaced inside longer literals too, and displays as itself again through dateSeparator.
    if (separator != 0 && c == separator) {
      pattern += '/';
      ++i;
    } else if (IsAsciiLetter(c) || c == '/') {
      // Letters would read as fields and a '/' as the separator: quote the run.
      std::size_t end = i;
      while (end < text.size() && (IsAsciiLetter(text[end]) || text[end] == '/') &&
             text[end] != separator) {
        ++end;
      }
      pattern += '"';
      pattern += text.substr(i, end - i);
      pattern += '"';
      i = end;
    } else if (c == '"') {
      // The pattern has no escape character, so each kind of quote is wrapped in the other kind.
      pattern += "'\"'";
      ++i;
    } else if (c == '\'') {
      pattern += "\"'\"";
      ++i;
    } else {
      pattern += c;
      ++i;
    }
  }
  return pattern;
}

}  // namespace

bool IsAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

void AppendLiteral(std::vector<DateToken>& tokens, std::string_view text) {
  if (tokens.empty() || tokens.back().field) tokens.push_back({false, ""});
  tokens.back().text += text;
}

bool TakeDatePattern(const std::vector<DateToken>& tokens, RegionalSettings& settings) {
  bool anyField = false;
  for (const DateToken& t : tokens) anyField = anyField || t.field;
  if (!anyField) return false;
  const char separator = FindDateSeparator(tokens);
  std::string pattern;
  for (const DateToken& t : tokens) pattern += t.field ? t.text : QuotedLiteral(t.text, separator);
  settings.shortDatePattern = pattern;
  settings.dateSeparator = separator != 0 ? separator : '/';
  return true;
}

}  // namespace tamwick::date_pattern
