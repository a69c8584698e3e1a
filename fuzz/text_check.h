// What the fuzz targets ask of text they are promised: well-formed UTF-8, and for text shown to a
// person, none of the characters that would break a line or steer a terminal.
#pragma once

#include <string_view>

namespace tamwick::fuzzing {

// Where `text` stops being well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF); npos when it is well formed throughout.
std::size_t Utf8ErrorAt(std::string_view text);

// Where `text` holds a control character other than a line feed or a tab, a C1 control, a
// bidirectional override or a character that shows as nothing; npos when it holds none. Text
// that is not UTF-8 is not looked at here.
std::size_t UnsafeCharacterAt(std::string_view text);

}  // namespace tamwick::fuzzing
