// UTF-8 inside the program, UTF-16 at the Windows API. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace tamwick {

// Invalid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// The form of `path` (UTF-8, absolute or relative) that the wide-character calls take whatever its
// length: absolute, with "\\?\" (or "\\?\UNC\" for a share) in front, so that no name in it is
// rewritten.
std::wstring WideLongPath(const std::string& path);

}  // namespace tamwick
