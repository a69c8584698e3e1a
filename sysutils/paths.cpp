#include "sysutils/paths.h"

namespace tamwick {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool StartsDoubleByte(std::string_view s, std::size_t i, const PathRules& rules) {
  return rules.isLeadByte != nullptr && i + 1 < s.size() &&
         rules.isLeadByte(static_cast<unsigned char>(s[i]));
}

// Character boundaries are only known from the start of the text, so every question about a
// byte's role walks forward; a byte is "plain" when it is a single-byte character of its own.
bool IsPlainByte(std::string_view s, std::size_t i, const PathRules& rules) {
  std::size_t j = 0;
  while (j < i) j += StartsDoubleByte(s, j, rules) ? 2 : 1;
  return j == i && !StartsDoubleByte(s, i, rules);
}

// Position of the last plain byte that is one of `delimiters`, or kNone.
std::size_t LastDelimiter(std::string_view s, std::string_view delimiters, const PathRules& rules) {
  std::size_t found = kNone;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (StartsDoubleByte(s, i, rules)) {
      ++i;
    } else if (delimiters.find(s[i]) != kNone) {
      found = i;
    }
  }
  return found;
}

std::string FolderDelimiters(const PathRules& rules) {
  std::string delimiters(1, rules.separator);
  if (rules.windows) delimiters += ':';
  return delimiters;
}

bool IsPlainByteOf(std::string_view s, std::size_t i, std::string_view set,
                   const PathRules& rules) {
  return set.find(s[i]) != kNone && IsPlainByte(s, i, rules);
}

}  // namespace

std::string ExtractFilePath(std::string_view path, const PathRules& rules) {
  const std::size_t last = LastDelimiter(path, FolderDelimiters(rules), rules);
  return last == kNone ? std::string() : std::string(path.substr(0, last + 1));
}

std::string ExtractFileName(std::string_view path, const PathRules& rules) {
  const std::size_t last = LastDelimiter(path, FolderDelimiters(rules), rules);
  return std::string(last == kNone ? path : path.substr(last + 1));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext, const PathRules& rules) {
  // A dot inside a folder name must not count, so the dot is only taken when nothing that ends
  // a folder comes after it.
  const std::size_t last = LastDelimiter(path, FolderDelimiters(rules) + '.', rules);
  const std::size_t cut = (last != kNone && path[last] == '.') ? last : path.size();
  std::string result(path.substr(0, cut));
  result += ext;
  return result;
}

std::string ExtractFileDrive(std::string_view path, const PathRules& rules) {
  if (!rules.windows) return {};
  const char sep = rules.separator;
  if (path.size() >= 2 && path[1] == ':' && !StartsDoubleByte(path, 0, rules)) {
    return std::string(path.substr(0, 2));
  }
  if (path.size() >= 2 && path[0] == sep && path[1] == sep) {
    // "\\server\share": everything before the separator that follows the share name.
    int separatorsSeen = 0;
    for (std::size_t i = 2; i < path.size(); ++i) {
      if (StartsDoubleByte(path, i, rules)) {
        ++i;
      } else if (path[i] == sep && ++separatorsSeen == 2) {
        return std::string(path.substr(0, i));
      }
    }
    // A lone server name keeps no final separator either.
    const std::size_t last = path.size() - 1;
    if (last >= 2 && path[last] == sep && IsPlainByte(path, last, rules)) {
      return std::string(path.substr(0, last));
    }
    return std::string(path);
  }
  return {};
}

std::string ParentFolder(std::string_view folder, const PathRules& rules) {
  const std::string separator(1, rules.separator);
  if (folder.size() < 2 || !IsPlainByteOf(folder, folder.size() - 1, separator, rules)) {
    return std::string(folder);
  }
  // Below a root ("\", "C:\", "\\") there is nothing to step up to.
  if (IsPlainByteOf(folder, folder.size() - 2, FolderDelimiters(rules), rules)) {
    return std::string(folder);
  }
  return std::string(folder.substr(0, folder.size() - 1));
}

std::string ToRuleSeparators(std::string_view path, const PathRules& rules) {
  std::string result(path);
  for (char& c : result) {
    if (c == '/') c = rules.separator;
  }
  return result;
}

std::string TargetFolderOf(std::string_view archivePath, const PathRules& rules) {
  return ExtractFilePath(archivePath, rules) +
         ChangeFileExt(ExtractFileName(archivePath, rules), "", rules) + rules.separator;
}

void SplitLevels(std::string_view path, char separator, std::vector<std::string_view>& levels) {
  levels.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != separator) continue;
    levels.push_back(path.substr(start, i - start));
    start = i + 1;
  }
}

void JoinLevels(std::span<const std::string_view> levels, char separator, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (i > 0) out += separator;
    out += levels[i];
  }
}

}  // namespace tamwick
