// Text from outside (stored names, archive paths) shown to a person. Line breaks and other
// control characters would forge lines of a log or steer a terminal, bidirectional controls
// would make a name read as another, and characters that show as nothing would make
// "con<U+200B>fig.ini" look like "config.ini", so they are shown as escapes: bytes below 0x20,
// DEL and bytes that are not UTF-8 as \xNN; above U+007F, the controls (C1), the line and
// paragraph separators, the format characters (direction marks and controls, zero-width
// characters, the soft hyphen, tags ...) and the default-ignorable code points (variation
// selectors, Hangul fillers ...) as \uNNNN, or \UNNNNNNNN past U+FFFF. The code points come
// from Unicode's data files, as a table that scripts/make-display-escape-table writes. Everything
// else is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace tamwick {

void AppendDisplayText(std::string_view text, std::string& out);
std::string DisplayText(std::string_view text);

}  // namespace tamwick
