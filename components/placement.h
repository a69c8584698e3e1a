// Where a window opens and how small it may become, the same on every backend: a window is
// placed as its table says when that is on the screen, and moved (or shrunk) only as far as it
// takes to be reachable there.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "components/types.h"

namespace tamwick {

// A rectangle in pixels: a window's outer frame, or the part of a screen that windows may use.
struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool Contains(const TRect& inner) const {
    return inner.Left >= Left && inner.Top >= Top && inner.Right() <= Right() &&
           inner.Bottom() <= Bottom();
  }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// The outer frame `wanted` fitted into `area` (the screen without its panels): unchanged when it
// lies inside; else moved the least that makes it fit. A resizable window larger than the area
// is first shrunk to it, never below its least outer size; along a side where the window still
// does not fit, it starts at the area's edge, so that its title bar and left side stay reachable.
TRect FitIntoArea(const TRect& wanted, int leastWidth, int leastHeight, bool resizable,
                  const TRect& area);

// Where a window of `width` x `height` opens after one at `previous`: `step` pixels further right
// and down, so that the title bars of both show. Along an axis where that would take it past the
// edge of `area` it is made shorter to end there, down to `leastWidth` x `leastHeight` (a window
// that may not be resized: its own size); where even that leaves no room it keeps the previous
// one's place along that axis, and where neither axis has room it opens at the area's top left
// corner. FitIntoArea still has the last word.
TRect CascadedFrame(const TRect& previous, int width, int height, int leastWidth, int leastHeight,
                    int step, const TRect& area);

// A control of a form's own client area as its layout table places it (in pixels).
struct TAnchoredBox {
  TRect designed;
  int parentWidth, parentHeight;  // the form's client size when the table was laid out
  TAnchors anchors;
};

// The least client size of a resizable form: no control comes to lie on another. Controls that
// keep to the left (top) edge, those that keep to the right (bottom) edge beside them with `gap`
// between, and `stretchRoom` for those that stretch. Never more than `width` x `height`.
std::pair<int, int> LeastClientSize(std::span<const TAnchoredBox> boxes, int gap, int stretchRoom,
                                    int width, int height);

// A control of a form's client area, placed for a client at least as large as the table's least
// (nothing lies on anything else there), and what it may give up where there is less room.
struct TSqueezedBox {
  TRect placed;
  bool keepsRoom;  // false: a caption, which is moved but has no say
  bool gives;      // a pane (a list, a text box), which may become smaller; a button may not
};

// Where the boxes go when the client is `width` x `height` pixels, smaller along an axis than the
// `laidWidth` x `laidHeight` they were placed for. Along each axis the boxes that overlap across
// it form a band (a row of buttons; the panes below it), and each band gives up the room on its
// own: first the space between its boxes beyond `gap`, then its panes in proportion to their
// length, each keeping at least a quarter of it. Buttons and the gaps of `gap` or less keep their
// length. Boxes come back in order.
std::vector<TRect> SqueezeIntoClient(std::span<const TSqueezedBox> boxes, int laidWidth,
                                     int laidHeight, int width, int height, int gap);

// The least client length along an axis (0: across, 1: down) into which SqueezeIntoClient can
// still put the boxes placed for `laid` without one coming to lie on another.
int SqueezedLeast(std::span<const TSqueezedBox> boxes, int axis, int laid, int gap);

// `text` (UTF-8) made to fit `width` as `measure` counts it, by an ellipsis in its middle: the
// start stays, and so does the last name of a path in it (from the separator before it on), so
// that a long path shows where it starts and which file it names. When even that does not fit,
// the middle of the whole text goes.
std::string ElidePath(const std::string& text, int width,
                      const std::function<int(const std::string&)>& measure);

}  // namespace tamwick
