#pragma once

#include <string>
#include <string_view>

namespace tamwick {

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD, so every name maps to one path.
void AppendUtf8(std::u16string_view utf16, std::string& out);
std::string ToUtf8(std::u16string_view utf16);

}  // namespace tamwick
