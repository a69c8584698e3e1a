// The Win32 implementation of the engine's disk (archive/disk/disk.h): wide-character calls on
// "\\?\" paths, so that names are taken as they are and long paths work.
#pragma once

#include <string>

#include "archive/disk/disk.h"

namespace tamwick {

// The form of `path` (UTF-8, absolute or relative) that the wide-character calls take: absolute,
// with "\\?\" (or "\\?\UNC\" for a share) in front, so that no name in it is rewritten.
std::wstring LongPath(const std::string& path);

}  // namespace tamwick
