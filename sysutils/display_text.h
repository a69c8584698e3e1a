// Text from outside (stored names, archive paths) shown to a person. Line breaks and other
// control characters would forge lines of a log or steer a terminal, and bidirectional controls
// would make a name read as another, so they are shown as escapes: bytes below 0x20, DEL and
// bytes that are not UTF-8 as \xNN; the C1 controls (U+0080 to U+009F), the line and paragraph
// separators (U+2028, U+2029), the direction marks (U+200E, U+200F, U+061C) and the overrides,
// embeddings and isolates (U+202A to U+202E, U+2066 to U+2069) as \uNNNN. Everything else is
// kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace tamwick {

void AppendDisplayText(std::string_view text, std::string& out);
std::string DisplayText(std::string_view text);

}  // namespace tamwick
