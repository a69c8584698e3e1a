// Path text functions in two rule sets: the Windows rules (backslash separator, ':' drive
// delimiter, "\\server\share" roots, double-byte lead bytes) and the POSIX rules ('/' only).
// Both sets are kept and tested on every host so the code ports unchanged; at run time the
// host's set is the default.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamwick {

struct PathRules {
  char separator;  // the folder separator of the rule set
  bool windows;    // ':' ends a drive part, "\\" starts a share root
  // True for a byte that starts a double-byte character in the narrow code page; the byte after
  // it is never a separator, colon or dot. Null when the code page has no double-byte characters.
  bool (*isLeadByte)(unsigned char);
};

inline constexpr PathRules kWindowsRules{'\\', true, nullptr};
inline constexpr PathRules kPosixRules{'/', false, nullptr};

#ifdef _WIN32
inline constexpr PathRules kHostRules = kWindowsRules;
#else
inline constexpr PathRules kHostRules = kPosixRules;
#endif

// Up to and including the last separator (or, Windows rules, colon); empty when there is none.
std::string ExtractFilePath(std::string_view path, const PathRules& rules = kHostRules);

// The part after the last separator or colon; the whole path when there is none.
std::string ExtractFileName(std::string_view path, const PathRules& rules = kHostRules);

// Replaces the extension (from the last dot of the file name on) by `ext`; with an empty `ext`
// this is the base name.
std::string ChangeFileExt(std::string_view path, std::string_view ext,
                          const PathRules& rules = kHostRules);

// Windows rules: "C:" for a drive path, "\\server\share" for a share path, else empty.
// POSIX rules: always empty.
std::string ExtractFileDrive(std::string_view path, const PathRules& rules = kHostRules);

// A folder part without its final separator. Unchanged when it does not end in a separator,
// when that separator is its first character, or when it follows another separator or a colon.
std::string ParentFolder(std::string_view folder, const PathRules& rules = kHostRules);

// Every '/' becomes the rule set's separator (a no-op under the POSIX rules).
std::string ToRuleSeparators(std::string_view path, const PathRules& rules = kHostRules);

// A path's levels between `separator`s, into `levels` (emptied first); "" gives one empty level.
void SplitLevels(std::string_view path, char separator, std::vector<std::string_view>& levels);
// Folder levels as one path, `separator` between them, into `out` (which is emptied first).
void JoinLevels(std::span<const std::string_view> levels, char separator, std::string& out);

// The folder an archive is unpacked into: its folder part, its base name, one separator.
std::string TargetFolderOf(std::string_view archivePath, const PathRules& rules = kHostRules);

}  // namespace tamwick
