#include "components/placement.h"

#include <algorithm>
#include <vector>

namespace tamwick {
namespace {

// One side of the window: its start and length inside [areaStart, areaStart + areaLength).
std::pair<int, int> FitAxis(int start, int length, int least, bool resizable, int areaStart,
                            int areaLength) {
  if (resizable && length > areaLength) length = std::max(areaLength, std::min(least, length));
  if (length >= areaLength) return {areaStart, length};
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
        stretching = std::max(stretching, parent - length + stretchRoom);
      } else if (farSide) {
        farEdge = std::max(farEdge, parent - start);
      } else {
        nearEdge = std::max(nearEdge, start + length);
      }
    }
    const int between = farEdge > 0 ? gap : 0;
    const int designed = axis == 0 ? width : height;
    least[axis] = std::min(designed, std::max(nearEdge + between + farEdge, stretching));
  }
  return {least[0], least[1]};
}

namespace {

constexpr char kEllipsis[] = "\u2026";

bool StartsCodePoint(const std::string& text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The largest code point boundary n of `text` up to `limit` for which `fits(n)` holds, fits
// holding up to some n and not after it; -1 when not even 0 fits.
int LargestFitting(const std::string& text, int limit, const std::function<bool(int)>& fits) {
  std::vector<int> boundaries;
  for (int at = 0; at <= limit; ++at)
    if (StartsCodePoint(text, std::size_t(at))) boundaries.push_back(at);
  if (!fits(0)) return -1;
  std::size_t low = 0, high = boundaries.size() - 1;  // fits(boundaries[low]) holds
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (fits(boundaries[middle]))
      low = middle;
    else
      high = middle - 1;
  }
  return boundaries[low];
}

// The middle of `text` taken out: as much of its start and of its end, about half each.
std::string ElideMiddle(const std::string& text, int width,
                        const std::function<int(const std::string&)>& measure) {
  const auto cut = [&text](int kept) {
    int head = kept / 2, tail = static_cast<int>(text.size()) - (kept - kept / 2);
    while (head > 0 && !StartsCodePoint(text, std::size_t(head))) --head;
    while (tail < static_cast<int>(text.size()) && !StartsCodePoint(text, std::size_t(tail)))
      ++tail;
    return text.substr(0, std::size_t(head)) + kEllipsis + text.substr(std::size_t(tail));
  };
  const int kept = LargestFitting(text, static_cast<int>(text.size()),
                                  [&](int n) { return measure(cut(n)) <= width; });
  return cut(std::max(kept, 0));
}

}  // namespace

std::string ElidePath(const std::string& text, int width,
                      const std::function<int(const std::string&)>& measure) {
  if (measure(text) <= width) return text;
  const std::size_t lastName = text.find_last_not_of("/\\");
  const std::size_t separator =
      lastName == std::string::npos ? std::string::npos : text.find_last_of("/\\", lastName);
  if (separator == std::string::npos || separator == 0) return ElideMiddle(text, width, measure);
  const std::string tail = kEllipsis + text.substr(separator);
  const int head = LargestFitting(text, static_cast<int>(separator), [&](int n) {
    return measure(text.substr(0, std::size_t(n)) + tail) <= width;
  });
  if (head <= 0) return ElideMiddle(text, width, measure);
  return text.substr(0, std::size_t(head)) + tail;
}

}  // namespace tamwick
