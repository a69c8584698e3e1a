/*
 * Turns a query into the byte strings to look for, and judges and shows the bytes around a hit.
 * NeedlesOf decodes the text, lays it out in each form and folds it with FoldInto; a window must
 * go through the same fold before it is compared. Folding keeps every byte count, so a place in
 * the folded window is the same place in the original. QueryProblemText has to accept a query
 * before NeedlesOf is called, and a hit's form must be set before LineAround. The only shared
 * state is two folding tables, built at first use and only read afterwards.
 */
#include "archive/search/search_forms.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "archive/tgck/text.h"
#include "sysutils/case_fold.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"
#include "sysutils/utf8.h"

namespace tamwick::search {
namespace {

unsigned char Byte(char c) {
  return static_cast<unsigned char>(c);
}

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

std::size_t Utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Latin-1's own letters folded, each to the one that Latin-1 holds.
const std::array<unsigned char, 256>& Latin1Folds() {
  static const std::array<unsigned char, 256> folds = [] {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
      const char32_t f = SimpleCaseFold(static_cast<char32_t>(b));
      // A fold past 0xFF has no Latin-1 byte, so such a letter keeps its own: 0xC9 becomes 0xE9,
      // but 0xB5, which folds to U+03BC, stays 0xB5.
      table[b] = static_cast<unsigned char>(f <= 0xFF ? f : static_cast<char32_t>(b));
    }
    return table;
  }();
  return folds;
}

// The folding of every code point of the Basic Multilingual Plane that folds to one there, looked
// up at once: a window of binary bytes holds a great many of them.
const std::vector<char16_t>& BmpFolds() {
  static const std::vector<char16_t> folds = [] {
    std::vector<char16_t> table(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c) {
      // Surrogates stand for themselves, so FoldUtf16 can pass every unit through the table
      // without spoiling a pair. There is an entry for each 16-bit value, so a unit needs no range
      // check.
      const char32_t f = IsSurrogate(c) ? c : SimpleCaseFold(c);
      table[c] = static_cast<char16_t>(f < 0x10000 && !IsSurrogate(f) ? f : c);
    }
    return table;
  }();
  return folds;
}

char32_t FoldedPoint(char32_t c) {
  return c < 0x10000 ? BmpFolds()[c] : SimpleCaseFold(c);
}

void FoldUtf8(const char* in, std::size_t size, char* out) {
  const std::array<unsigned char, 256>& ascii = Latin1Folds();  // the same below 0x80
  const std::string_view text(in, size);
  std::string folded;
  for (std::size_t i = 0; i < size;) {
    const unsigned char b = Byte(in[i]);
    if (b < 0x80) {
      out[i++] = static_cast<char>(ascii[b]);
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(text, i, cp);
    // A byte that starts no whole character, as in binary data or where a window cuts a character,
    // is copied alone, and decoding resumes at the next byte.
    if (length == 0) {
      out[i] = in[i];
      ++i;
      continue;
    }
    const char32_t f = FoldedPoint(cp);
    // A fold of another length would move every byte after it, so the letter is then left as it
    // is. C3 89 (U+00C9) becomes C3 A9 (U+00E9), both two bytes.
    if (f != cp && Utf8Length(f) == length) {
      folded.clear();
      AppendCodePoint(f, folded);
      std::memcpy(out + i, folded.data(), length);
    } else {
      std::memcpy(out + i, in + i, length);
    }
    i += length;
  }
}

void FoldUtf16(const char* in, std::size_t size, std::size_t first, char* out) {
  // The whole input is copied first because the loop leaves out a byte before `first` and an
  // unpaired byte at the end. `first` counts from `in`, so even and odd agree with places in the
  // entry only when `in` starts at an even one.
  std::memcpy(out, in, size);
  const std::vector<char16_t>& folds = BmpFolds();
  for (std::size_t i = first; i + 1 < size; i += 2) {
    const char32_t f = folds[Byte(in[i]) | (Byte(in[i + 1]) << 8)];
    out[i] = static_cast<char>(f & 0xFF);
    out[i + 1] = static_cast<char>(f >> 8);
  }
}

// How often a byte turns up in the files of a game (text, scripts, images, sounds): higher is
// rarer. The needle's rarest byte is looked for first.
int Rarity(unsigned char b) {
  static constexpr char kOrder[] = "\0 \xff\x01etaoinsrhldcu\nmfpgwybv,.\r\t_kxjqz";
  // The length is given because the order begins with a zero byte, where a plain C string would
  // end.
  static constexpr std::string_view kCommonFirst(kOrder, sizeof kOrder - 1);
  const std::size_t at = kCommonFirst.find(static_cast<char>(b));
  if (at != std::string_view::npos) return static_cast<int>(at);
  // A capital ranks 50 past its small letter, so it always comes out rarer than a digit.
  if (b >= 'A' && b <= 'Z') return 50 + Rarity(static_cast<unsigned char>(b + 32));
  if (b >= '0' && b <= '9') return 45;
  return 100;
}

Needle Made(std::string bytes, HitForm form, Fold fold, int parity = -1) {
  Needle needle;
  needle.bytes = std::move(bytes);
  needle.form = form;
  needle.fold = fold;
  needle.parity = parity;
  std::size_t best = 0;
  for (std::size_t i = 1; i < needle.bytes.size(); ++i) {
    // The bytes are already folded here, so the key is a byte that can occur in the folded window.
    // In "tank" the 'k' stands last in the order, which gives key 'k' and keyAt 3; of equally rare
    // bytes the first is kept.
    if (Rarity(Byte(needle.bytes[i])) > Rarity(Byte(needle.bytes[best]))) best = i;
  }
  needle.key = Byte(needle.bytes[best]);
  needle.keyAt = best;
  return needle;
}

std::string Folded(Fold fold, const std::string& bytes) {
  std::string out(bytes.size(), '\0');
  FoldInto(fold, bytes.data(), bytes.size(), out.data());
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes that hex digits name: two digits each, spaces between bytes allowed; false when the
// text is not that.
bool HexBytes(std::string_view text, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // The two digits of a byte must stand together: "41 4a" gives 0x41 and 4 * 16 + 10 = 0x4A,
    // while "4 1" or a single last digit fails. Spaces alone succeed with no bytes, which
    // QueryProblemText then refuses as empty.
    if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) return false;
    bytes.push_back(static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
    i += 2;
  }
  return true;
}

// The code points of `text`; false when it is not UTF-8.
bool CodePoints(std::string_view text, std::u32string& points) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(text, i, cp);
    if (length == 0) return false;
    points.push_back(cp);
    i += length;
  }
  return true;
}

void AppendUnit(char32_t unit, std::string& out) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

std::string Utf16Of(const std::u32string& points) {
  std::string out;
  for (const char32_t cp : points) {
    if (cp < 0x10000) {
      AppendUnit(cp, out);
    } else {
      // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D and its lower ten, 0x200,
      // give DE00, stored as 3D D8 00 DE.
      AppendUnit(0xD800 + ((cp - 0x10000) >> 10), out);
      AppendUnit(0xDC00 + ((cp - 0x10000) & 0x3FF), out);
    }
  }
  return out;
}

// The Latin-1 form, when the text has a letter past ASCII and nothing past Latin-1.
std::string Latin1Of(const std::u32string& points) {
  const bool fits = std::all_of(points.begin(), points.end(), [](char32_t c) { return c <= 0xFF; });
  const bool beyondAscii =
      std::any_of(points.begin(), points.end(), [](char32_t c) { return c >= 0x80; });
  // A text all in ASCII has the same bytes in Latin-1 as in UTF-8, so a second needle would report
  // each hit twice.
  if (!fits || !beyondAscii) return "";
  std::string out;
  for (const char32_t cp : points) out.push_back(static_cast<char>(cp));
  return out;
}

bool IsWordCharacter(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  // Between 0x80 and 0xBF only the two ordinal signs and the micro sign count as letters; from
  // 0xC0 on, all but the multiplication and division signs do.
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c <= 0xFF) return c != 0xD7 && c != 0xF7;
  const bool punctuation = (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) ||
                           (c >= 0xFE30 && c <= 0xFE4F) || c >= 0xFFF0;
  return !punctuation;
}

// The code point that ends right before `at`: UTF-8 when it reads so, else one Latin-1 byte.
char32_t PointBefore(std::string_view bytes, std::size_t at) {
  for (std::size_t back = 2; back <= 4 && back <= at; ++back) {
    char32_t cp = 0;
    // A sequence counts only when it ends exactly at `at`: with C3 A9 before it, two bytes back
    // decodes to U+00E9 with length 2. An ASCII byte ends no longer sequence and falls through to
    // the single byte below, which needs `at` above 0.
    if (DecodeUtf8(bytes, at - back, cp) == back) return cp;
  }
  return Byte(bytes[at - 1]);
}

char32_t PointAt(std::string_view bytes, std::size_t at) {
  char32_t cp = 0;
  return DecodeUtf8(bytes, at, cp) > 0 ? cp : Byte(bytes[at]);
}

char32_t UnitAt(std::string_view bytes, std::size_t at) {
  // Both bytes are read without a check, so a caller must make sure that `at + 1` lies within
  // `bytes`.
  return Byte(bytes[at]) | (Byte(bytes[at + 1]) << 8);
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(text, i, cp);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) AppendCodePoint(Byte(c), out);
  return out;
}

std::string Utf16ToUtf8(std::string_view bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(UnitAt(bytes, i)));
  }
  return ToUtf8(units);
}

// The hit's line in three parts, as UTF-8, before they are escaped.
struct LineParts {
  std::string before, hit, after;
};

LineParts Line8(std::string_view bytes, std::size_t at, std::size_t end, bool entryStart,
                HitForm form) {
  const std::size_t low = at > kLineContext ? at - kLineContext : 0;
  std::size_t start = at;
  while (start > low && bytes[start - 1] != '\n') --start;
  // The line is cut when the walk back ran out of bytes or context without meeting a line end or
  // the entry's start. It may then begin inside a UTF-8 character, whose continuation bytes are
  // skipped below; left in, they would make IsUtf8 fail and the whole line read as Latin-1.
  const bool cutBefore =
      start == low && (low > 0 || !entryStart) && (start == 0 || bytes[start - 1] != '\n');
  if (cutBefore) {
    while (start < at && (Byte(bytes[start]) & 0xC0) == 0x80) ++start;
  }
  const std::size_t high = std::min(bytes.size(), end + kLineContext);
  std::size_t stop = end;
  while (stop < high && bytes[stop] != '\n') ++stop;
  // With more bytes beyond, `stop` may fall inside a character. Stepping back to its first byte
  // leaves that character out: with E2 82 AC and `stop` at AC, it moves two back to E2, though
  // never into the hit.
  if (stop == high && stop < bytes.size()) {
    while (stop > end && (Byte(bytes[stop]) & 0xC0) == 0x80) --stop;
  }
  // The '\r' of a "\r\n" line end is dropped unless it belongs to the hit itself.
  if (stop > end && bytes[stop - 1] == '\r') --stop;
  const std::string_view line = bytes.substr(start, stop - start);
  LineParts parts{std::string(bytes.substr(start, at - start)),
                  std::string(bytes.substr(at, end - at)),
                  std::string(bytes.substr(end, stop - end))};
  // The line is judged as a whole, so that its three parts are always read in the same encoding;
  // one byte that is not UTF-8 turns all of them to Latin-1.
  if (form == HitForm::kLatin1 || !IsUtf8(line)) {
    parts = {Latin1ToUtf8(parts.before), Latin1ToUtf8(parts.hit), Latin1ToUtf8(parts.after)};
  }
  return parts;
}

LineParts Line16(std::string_view bytes, std::size_t at, std::size_t end, bool entryStart) {
  // The limit keeps the parity of `at`, so stepping by two stays in step with the hit: `at` 301
  // gives 45, and `at` 5 gives 1.
  const std::size_t low = at >= kLineContext ? at - kLineContext : at % 2;
  std::size_t start = at;
  while (start >= low + 2 && UnitAt(bytes, start - 2) != '\n') start -= 2;
  // The byte order mark before the first line is no part of it.
  if (entryStart && start == 0 && at >= 2 && UnitAt(bytes, 0) == 0xFEFF) start = 2;
  // A hit of raw bytes may end halfway through a unit. It is shown to the unit's end, [10, 13) as
  // [10, 14), so that the text after it is read in step.
  end = std::min(bytes.size(), end + (end - at) % 2);
  const std::size_t high = std::min(bytes.size(), end + kLineContext);
  std::size_t stop = end;
  while (stop + 1 < high && UnitAt(bytes, stop) != '\n') stop += 2;
  if (stop + 1 >= high) stop = std::min(stop, high);
  if (stop >= end + 2 && UnitAt(bytes, stop - 2) == '\r') stop -= 2;
  return {Utf16ToUtf8(bytes.substr(start, at - start)), Utf16ToUtf8(bytes.substr(at, end - at)),
          Utf16ToUtf8(bytes.substr(end, stop - end))};
}

}  // namespace

// `out` must have room for `size` bytes and must not overlap `in`, since bytes are copied with
// memcpy. A new Fold needs a case here, or `out` is left unwritten.
void FoldInto(Fold fold, const char* in, std::size_t size, char* out) {
  switch (fold) {
    case Fold::kNone:
      std::memcpy(out, in, size);
      return;
    case Fold::kAscii:
      for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = Byte(in[i]);
        // The cast wraps bytes below 'A' round to large values, so one comparison checks both ends
        // of the range: 'C' gives 2 and becomes 'c', '@' gives 255 and stays.
        out[i] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
      }
      return;
    case Fold::kUtf8:
      FoldUtf8(in, size, out);
      return;
    case Fold::kLatin1: {
      const std::array<unsigned char, 256>& folds = Latin1Folds();
      for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(folds[Byte(in[i])]);
      return;
    }
    case Fold::kUtf16Even:
      FoldUtf16(in, size, 0, out);
      return;
    case Fold::kUtf16Odd:
      FoldUtf16(in, size, 1, out);
      return;
  }
}

std::vector<Needle> NeedlesOf(const SearchQuery& query) {
  std::vector<Needle> needles;
  std::string bytes;
  if (query.hex) {
    // The result is not looked at, because QueryProblemText has already parsed the same text; bad
    // hex would leave a needle of just the pairs before the bad one. Letter case plays no part for
    // hex.
    HexBytes(query.text, bytes);
    needles.push_back(Made(bytes, HitForm::kBytes, Fold::kNone));
    return needles;
  }
  const bool fold = query.ignoreCase;
  std::u32string points;
  if (!CodePoints(query.text, points)) {
    // Not UTF-8: looked for as the bytes given.
    needles.push_back(Made(query.text, HitForm::kBytes, Fold::kNone));
    return needles;
  }
  // A text all in ASCII matches the same bytes whether the letters past ASCII around it are
  // folded or not, in UTF-8 and in UTF-16 alike: one fold of the window's ASCII letters serves
  // every form.
  if (fold && std::all_of(points.begin(), points.end(), [](char32_t c) { return c < 0x80; })) {
    needles.push_back(Made(Folded(Fold::kAscii, query.text), HitForm::kBytes, Fold::kAscii));
    needles.push_back(Made(Folded(Fold::kAscii, Utf16Of(points)), HitForm::kUtf16, Fold::kAscii));
    return needles;
  }
  const Fold utf8 = fold ? Fold::kUtf8 : Fold::kNone;
  // With case ignored, U+00C9 ends as four needles: C3 A9 for UTF-8, E9 for Latin-1, and E9 00
  // twice for UTF-16.
  needles.push_back(Made(Folded(utf8, query.text), HitForm::kBytes, utf8));
  if (const std::string latin1 = Latin1Of(points); !latin1.empty()) {
    const Fold f = fold ? Fold::kLatin1 : Fold::kNone;
    needles.push_back(Made(Folded(f, latin1), HitForm::kLatin1, f));
  }
  const std::string utf16 = Utf16Of(points);
  if (!fold) {
    needles.push_back(Made(utf16, HitForm::kUtf16, Fold::kNone));
  } else {
    // The needle starts at its own place 0, so the even fold is right for both. The window has to
    // be folded once for each alignment, and the parity keeps a needle to the hits whose units
    // were paired rightly in its fold.
    const std::string folded = Folded(Fold::kUtf16Even, utf16);
    needles.push_back(Made(folded, HitForm::kUtf16, Fold::kUtf16Even, 0));
    needles.push_back(Made(folded, HitForm::kUtf16, Fold::kUtf16Odd, 1));
  }
  return needles;
}

std::string QueryProblemText(const SearchQuery& query) {
  std::string bytes;
  if (query.hex && !HexBytes(query.text, bytes)) {
    return Fill(Tr("'{1}' is not hex: two digits (0-9, a-f) a byte"), {DisplayText(query.text)});
  }
  if (query.hex ? bytes.empty() : query.text.empty()) return Tr("an empty search text");
  // The limit holds for the longest form, not the text as typed: 512 ASCII letters make 1024 bytes
  // of UTF-16 and pass, 513 make 1026 and are refused.
  for (const Needle& needle : NeedlesOf(query)) {
    if (needle.bytes.size() > kLongestSearch) {
      return Fill(Tr("the search text is longer than {1} bytes"), {std::to_string(kLongestSearch)});
    }
  }
  return "";
}

bool TouchesWord(std::string_view bytes, std::size_t at, std::size_t end, HitForm form) {
  if (form == HitForm::kUtf16) {
    // A side with no neighbour in `bytes` counts as a word edge, so a window that stops right at
    // the hit would pass part of a word as whole. "cat" touches a word in "cat_1" but not in
    // "cat-1".
    const bool before = at >= 2 && IsWordCharacter(UnitAt(bytes, at - 2));
    const bool after = end + 1 < bytes.size() && IsWordCharacter(UnitAt(bytes, end));
    return before || after;
  }
  const bool latin1 = form == HitForm::kLatin1;
  const bool before =
      at > 0 && IsWordCharacter(latin1 ? Byte(bytes[at - 1]) : PointBefore(bytes, at));
  const bool after =
      end < bytes.size() && IsWordCharacter(latin1 ? Byte(bytes[end]) : PointAt(bytes, end));
  return before || after;
}

Reading ReadingOf(std::string_view first) {
  if (first.size() >= 2 && Byte(first[0]) == 0xFF && Byte(first[1]) == 0xFE) {
    return Reading::kUtf16;
  }
  if (std::memchr(first.data(), 0, first.size()) == nullptr) return Reading::kText;
  // Zero bytes: text only as UTF-16LE with no zero unit, no unpaired surrogate and no control
  // character but the usual white space, and without a byte order mark, with half of its
  // characters or more in Latin-1, as the text of a game mostly is.
  const std::size_t sample = std::min<std::size_t>(first.size(), 1 << 16) & ~std::size_t{1};
  std::size_t latin1 = 0;
  for (std::size_t i = 0; i < sample; i += 2) {
    const char32_t unit = UnitAt(first, i);
    latin1 += unit <= 0xFF;
    const bool control =
        unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r' && unit != '\f' && unit != 0x1B;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    const bool paired =
        i + 3 < sample && UnitAt(first, i + 2) >= 0xDC00 && UnitAt(first, i + 2) <= 0xDFFF;
    // A high surrogate in the last unit of the sample is let through, since its other half may lie
    // just past the sample.
    if (control || low || (high && !paired && i + 3 < sample)) return Reading::kBinary;
    if (high && paired) i += 2;
  }
  // The sample holds `sample / 2` units, so this asks for half of them: of 5 units, 3 in Latin-1
  // are enough (6 >= 5) and 2 are not (4 < 5).
  return 2 * latin1 >= sample / 2 ? Reading::kUtf16 : Reading::kBinary;
}

std::uint64_t LineEnds(std::string_view bytes, std::uint64_t place, Reading reading) {
  if (reading != Reading::kUtf16) {
    return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  }
  std::uint64_t count = 0;
  // Units start at even places of the entry, so for `place` 7 the first byte, the second half of a
  // unit, is passed over. Pieces counted one after another must meet at even places, or a line end
  // split between them is counted in neither. Both bytes are compared, since U+010A also has 0A as
  // its low byte.
  for (std::size_t i = place % 2; i + 1 < bytes.size(); i += 2) {
    count += bytes[i] == '\n' && bytes[i + 1] == '\0';
  }
  return count;
}

void LineAround(std::string_view bytes, std::size_t at, std::size_t end, bool entryStart,
                Reading reading, SearchHit& hit) {
  const LineParts parts = reading == Reading::kUtf16 ? Line16(bytes, at, end, entryStart)
                                                     : Line8(bytes, at, end, entryStart, hit.form);
  hit.lineText = DisplayText(parts.before);
  // The mark is measured in the escaped text, because escaping may change lengths; the three parts
  // are escaped separately so that the mark's edges fall exactly between them.
  hit.markStart = hit.lineText.size();
  AppendDisplayText(parts.hit, hit.lineText);
  hit.markLength = hit.lineText.size() - hit.markStart;
  AppendDisplayText(parts.after, hit.lineText);
}

}  // namespace tamwick::search
