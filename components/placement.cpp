/*
 * Window geometry worked out one axis at a time, so the same arithmetic serves width and height.
 * FitIntoArea shrinks and moves a frame into the usable screen; LeastClientSize derives from the
 * designed layout how far a form may shrink.
 */
#include "components/placement.h"

#include <algorithm>

namespace tamwick {
namespace {

// One side of the window: its start and length inside [areaStart, areaStart + areaLength).
std::pair<int, int> FitAxis(int start, int length, int least, bool resizable, int areaStart,
                            int areaLength) {
  // The inner min keeps a window already under its least size from growing: length 900, least 1000
  // and area 800 stay 900.
  if (resizable && length > areaLength) length = std::max(areaLength, std::min(least, length));
  if (length >= areaLength) return {areaStart, length};
  // The return above ensures the upper bound is not below the lower, as std::clamp requires.
  return {std::clamp(start, areaStart, areaStart + areaLength - length), length};
}

}  // namespace

TRect FitIntoArea(const TRect& wanted, int leastWidth, int leastHeight, bool resizable,
                  const TRect& area) {
  if (area.Width <= 0 || area.Height <= 0 || area.Contains(wanted)) return wanted;
  const auto [left, width] =
      FitAxis(wanted.Left, wanted.Width, leastWidth, resizable, area.Left, area.Width);
  const auto [top, height] =
      FitAxis(wanted.Top, wanted.Height, leastHeight, resizable, area.Top, area.Height);
  return {left, top, width, height};
}

std::pair<int, int> LeastClientSize(std::span<const TAnchoredBox> boxes, int gap, int stretchRoom,
                                    int width, int height) {
  int least[2] = {0, 0};
  for (int axis = 0; axis < 2; ++axis) {
    int nearEdge = 0, farEdge = 0, stretching = 0;
    const TAnchors nearAnchor = axis == 0 ? akLeft : akTop;
    const TAnchors farAnchor = axis == 0 ? akRight : akBottom;
    for (const TAnchoredBox& box : boxes) {
      const int start = axis == 0 ? box.designed.Left : box.designed.Top;
      const int length = axis == 0 ? box.designed.Width : box.designed.Height;
      const int parent = axis == 0 ? box.parentWidth : box.parentHeight;
      const bool nearSide = box.anchors & nearAnchor, farSide = box.anchors & farAnchor;
      if (nearSide && farSide) {
        // A stretching box keeps both its margins, parent - length together, and needs stretchRoom
        // besides.
        stretching = std::max(stretching, parent - length + stretchRoom);
      } else if (farSide) {
        // Measured from the far edge, since that distance stays fixed while the form is resized.
        farEdge = std::max(farEdge, parent - start);
      } else {
        nearEdge = std::max(nearEdge, start + length);
      }
    }
    const int between = farEdge > 0 ? gap : 0;
    const int designed = axis == 0 ? width : height;
    // With nearEdge 120, gap 8, farEdge 90 and stretching 70, a designed 400 gives 218.
    least[axis] = std::min(designed, std::max(nearEdge + between + farEdge, stretching));
  }
  return {least[0], least[1]};
}

}  // namespace tamwick
