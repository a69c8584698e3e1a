// UTF-8 inside the program, UTF-16 at the Windows API. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace tamwick {

// Invalid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace tamwick
