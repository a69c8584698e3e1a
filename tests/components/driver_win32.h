// What the Win32 driver offers the Win32-only tests beyond the driver of both backends.
#pragma once

#include <windows.h>

namespace tamwick::driver {

// The part of `window`'s client area painted otherwise than the window's face (empty when none).
RECT PaintedPart(HWND window);

}  // namespace tamwick::driver
