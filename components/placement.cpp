/*
 * Works out where windows and controls go, and shortens paths to a given width. One group fits a
 * window's frame to an area, staggers it from the one before and derives its least client size
 * from the controls' anchors. Another squeezes a laid-out form: boxes are grouped into bands, a
 * band is cut into pieces, the pieces give up length, and box edges are mapped through the result.
 * Nothing here keeps state between calls.
 */
#include "components/placement.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tamwick {
namespace {

// One side of the window: its start and length inside [areaStart, areaStart + areaLength).
std::pair<int, int> FitAxis(int start, int length, int least, bool resizable, int areaStart,
                            int areaLength) {
  // A window too long for the area shrinks to it, but not below its least length: 900 in an area
  // of 800 becomes 800 with a least of 600, and 850 with a least of 850, which then overhangs the
  // far end.
  if (resizable && length > areaLength) length = std::max(areaLength, std::min(least, length));
  if (length >= areaLength) return {areaStart, length};
  return {std::clamp(start, areaStart, areaStart + areaLength - length), length};
}

}  // namespace

namespace {

// One axis of a cascaded window: its start and length.
std::pair<int, int> CascadedSpan(int previous, int length, int least, int step, int areaStart,
                                 int areaEnd) {
  const int start = previous + step;
  if (start + length <= areaEnd) return {start, length};
  // The stepped window may be cut short at the area's end while its least length remains: from 100
  // with step 30, length 500, least 300 and area end 600 it gets 470 at 130.
  if (areaEnd - start >= std::min(length, least)) return {start, areaEnd - start};
  // Length 0 tells the caller there was no room for the step; the start falls back to the previous
  // one, moved so the full length fits where it can.
  return {std::clamp(previous, areaStart, std::max(areaStart, areaEnd - length)), 0};
}

}  // namespace

TRect CascadedFrame(const TRect& previous, int width, int height, int leastWidth, int leastHeight,
                    int step, const TRect& area) {
  auto [left, across] =
      CascadedSpan(previous.Left, width, leastWidth, step, area.Left, area.Right());
  auto [top, down] = CascadedSpan(previous.Top, height, leastHeight, step, area.Top, area.Bottom());
  // Where neither way has room it would lie on the one before: it starts again at the corner.
  if (across == 0 && down == 0) return {area.Left, area.Top, width, height};
  return {left, top, across == 0 ? width : across, down == 0 ? height : down};
}

TRect FitIntoArea(const TRect& wanted, int leastWidth, int leastHeight, bool resizable,
                  const TRect& area) {
  if (area.Width <= 0 || area.Height <= 0 || area.Contains(wanted)) return wanted;
  const auto [left, width] =
      FitAxis(wanted.Left, wanted.Width, leastWidth, resizable, area.Left, area.Width);
  const auto [top, height] =
      FitAxis(wanted.Top, wanted.Height, leastHeight, resizable, area.Top, area.Height);
  return {left, top, width, height};
}

// Per axis, near-anchored boxes need their furthest end, far-anchored ones their greatest distance
// from start to the parent's far edge, and a stretching box its fixed margins plus stretchRoom. In
// a width of 400, a box ending at 110, a right-anchored one starting at 300, a gap of 8 and a
// stretching box of 380 with stretchRoom 50 give max(110 + 8 + 100, 70) = 218.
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
        // Boxes with neither anchor land here too and count as fixed to the near side.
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

// A pane keeps at least this share of its length.
constexpr double kPaneKeeps = 0.25;

struct Span {
  int start, end;
};

Span Along(const TRect& r, int axis) {
  return axis == 0 ? Span{r.Left, r.Right()} : Span{r.Top, r.Bottom()};
}

// The bands along `axis`: boxes that keep room grouped where they overlap across the axis.
std::vector<int> BandsOf(std::span<const TSqueezedBox> boxes, int axis) {
  // A union-find forest: an entry leads to another box of its group, and a root to itself. Boxes
  // joined through a third share a band though they do not overlap each other, and a box that
  // keeps no room stays alone in its own.
  std::vector<int> band(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) band[i] = static_cast<int>(i);
  const auto find = [&band](int i) {
    while (band[std::size_t(i)] != i) i = band[std::size_t(i)];
    return i;
  };
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      if (!boxes[i].keepsRoom || !boxes[j].keepsRoom) continue;
      const Span a = Along(boxes[i].placed, 1 - axis), b = Along(boxes[j].placed, 1 - axis);
      if (a.start < b.end && b.start < a.end) band[std::size_t(find(int(j)))] = find(int(i));
    }
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) band[i] = find(int(i));
  return band;
}

// A rigid piece keeps its length, a pane gives down to kPaneKeeps of it, and a gap gives only what
// it has above the gap length passed in.
enum class Piece { kRigid, kPane, kGap };

// A band's pieces along the axis from 0 to `laid`, each with what it is.
struct BandPieces {
  std::vector<int> edges;  // edges.size() == kinds.size() + 1
  std::vector<Piece> kinds;
};

BandPieces PiecesOf(std::span<const TSqueezedBox> boxes, const std::vector<int>& band, int which,
                    int axis, int laid) {
  BandPieces pieces;
  pieces.edges = {0, laid};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (band[i] != which || !boxes[i].keepsRoom) continue;
    const Span s = Along(boxes[i].placed, axis);
    pieces.edges.push_back(std::clamp(s.start, 0, laid));
    pieces.edges.push_back(std::clamp(s.end, 0, laid));
  }
  std::sort(pieces.edges.begin(), pieces.edges.end());
  pieces.edges.erase(std::unique(pieces.edges.begin(), pieces.edges.end()), pieces.edges.end());
  for (std::size_t k = 0; k + 1 < pieces.edges.size(); ++k) {
    Piece kind = Piece::kGap;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (band[i] != which || !boxes[i].keepsRoom) continue;
      const Span s = Along(boxes[i].placed, axis);
      // The borders of the band's boxes are all edges, so a box covers a piece wholly or not at
      // all.
      if (s.start > pieces.edges[k] || s.end < pieces.edges[k + 1]) continue;
      if (!boxes[i].gives) kind = Piece::kRigid;
      if (boxes[i].gives && kind == Piece::kGap) kind = Piece::kPane;
    }
    pieces.kinds.push_back(kind);
  }
  return pieces;
}

// The lengths of a band's pieces once `excess` has been given up.
std::vector<double> Squeezed(const BandPieces& pieces, int excess, int gap) {
  std::vector<double> lengths;
  double gapSlack = 0, panes = 0;
  for (std::size_t k = 0; k < pieces.kinds.size(); ++k) {
    const int length = pieces.edges[k + 1] - pieces.edges[k];
    lengths.push_back(length);
    if (pieces.kinds[k] == Piece::kGap) gapSlack += std::max(0, length - gap);
    if (pieces.kinds[k] == Piece::kPane) panes += length;
  }
  // Gaps give first, in proportion to what each has above `gap`, then panes in proportion to
  // length; what neither can give stays, and the lengths then add up to more than the room. Gaps
  // of 20 and 40 with `gap` 10 and a pane of 200, asked for 100, give 10, 30 and 60.
  const double fromGaps = std::min<double>(excess, gapSlack);
  const double fromPanes = std::min(excess - fromGaps, panes * (1 - kPaneKeeps));
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    if (pieces.kinds[k] == Piece::kGap && gapSlack > 0)
      lengths[k] -= fromGaps * std::max(0.0, lengths[k] - gap) / gapSlack;
    if (pieces.kinds[k] == Piece::kPane && panes > 0) lengths[k] -= fromPanes * lengths[k] / panes;
  }
  return lengths;
}

// Where `at` (between 0 and the band's length) goes once the band's pieces have `lengths`.
int MapThrough(const BandPieces& pieces, const std::vector<double>& lengths, int at) {
  double mapped = 0;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    const int from = pieces.edges[k], to = pieces.edges[k + 1];
    if (at <= from) break;
    if (at >= to) {
      mapped += lengths[k];
      continue;
    }
    mapped += lengths[k] * (at - from) / double(to - from);
    break;
  }
  if (at > pieces.edges.back()) mapped += at - pieces.edges.back();
  // Rounding comes once, on the sum, so an edge that two boxes of a band share stays shared.
  return static_cast<int>(std::lround(mapped));
}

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
    // Rounded up, since with high = low + 1 a middle equal to low would leave the loop running
    // forever.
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
    // For 5 bytes kept of 12 the head is the first 2 and the tail starts at 9; both then move
    // outward to whole code points, which keeps fewer bytes rather than splitting one.
    int head = kept / 2, tail = static_cast<int>(text.size()) - (kept - kept / 2);
    while (head > 0 && !StartsCodePoint(text, std::size_t(head))) --head;
    while (tail < static_cast<int>(text.size()) && !StartsCodePoint(text, std::size_t(tail)))
      ++tail;
    return text.substr(0, std::size_t(head)) + kEllipsis + text.substr(std::size_t(tail));
  };
  const int kept = LargestFitting(text, static_cast<int>(text.size()),
                                  [&](int n) { return measure(cut(n)) <= width; });
  // When not even the ellipsis fits it is returned alone, wider than asked.
  return cut(std::max(kept, 0));
}

}  // namespace

std::vector<TRect> SqueezeIntoClient(std::span<const TSqueezedBox> boxes, int laidWidth,
                                     int laidHeight, int width, int height, int gap) {
  std::vector<TRect> placed;
  for (const TSqueezedBox& box : boxes) placed.push_back(box.placed);
  const int laid[2] = {laidWidth, laidHeight}, room[2] = {width, height};
  for (int axis = 0; axis < 2; ++axis) {
    if (room[axis] >= laid[axis]) continue;
    // Bands and edges come from the boxes as passed in, not from `placed`, so the squeeze across
    // does not alter the one down.
    const std::vector<int> band = BandsOf(boxes, axis);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (band[i] != static_cast<int>(i)) continue;  // one pass per band, at its first box
      const BandPieces pieces = PiecesOf(boxes, band, int(i), axis, laid[axis]);
      const std::vector<double> lengths = Squeezed(pieces, laid[axis] - room[axis], gap);
      for (std::size_t j = 0; j < boxes.size(); ++j) {
        if (band[j] != int(i)) continue;
        const Span s = Along(boxes[j].placed, axis);
        const int start = MapThrough(pieces, lengths, s.start);
        // A box that keeps no room has a band of one gap, so its start moves in proportion while
        // its length stays.
        const int end =
            boxes[j].keepsRoom ? MapThrough(pieces, lengths, s.end) : start + s.end - s.start;
        if (axis == 0) {
          placed[j].Left = start;
          placed[j].Width = end - start;
        } else {
          placed[j].Top = start;
          placed[j].Height = end - start;
        }
      }
    }
  }
  return placed;
}

int SqueezedLeast(std::span<const TSqueezedBox> boxes, int axis, int laid, int gap) {
  const std::vector<int> band = BandsOf(boxes, axis);
  double least = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (band[i] != static_cast<int>(i)) continue;
    const BandPieces pieces = PiecesOf(boxes, band, int(i), axis, laid);
    double length = 0;
    // Asking for the whole laid length makes gaps and panes give all they can: of 300, a rigid 80,
    // a space of 20 with `gap` 8 and a pane of 200 leave 80 + 8 + 50 = 138.
    for (const double piece : Squeezed(pieces, laid, gap)) length += piece;
    least = std::max(least, length);
  }
  return static_cast<int>(std::ceil(least));
}

std::string ElidePath(const std::string& text, int width,
                      const std::function<int(const std::string&)>& measure) {
  if (measure(text) <= width) return text;
  // Trailing separators stay with the last name, so "a/b/" splits before "/b/".
  const std::size_t lastName = text.find_last_not_of("/\\");
  const std::size_t separator =
      lastName == std::string::npos ? std::string::npos : text.find_last_of("/\\", lastName);
  if (separator == std::string::npos || separator == 0) return ElideMiddle(text, width, measure);
  const std::string tail = kEllipsis + text.substr(separator);
  // The last name is kept whole while the start gives way: "/data/music/song.ogg" may become
  // "/data/m…/song.ogg".
  const int head = LargestFitting(text, static_cast<int>(separator), [&](int n) {
    return measure(text.substr(0, std::size_t(n)) + tail) <= width;
  });
  // Nothing of the start fits beside the last name, so the name itself may have to be shortened
  // too.
  if (head <= 0) return ElideMiddle(text, width, measure);
  return text.substr(0, std::size_t(head)) + tail;
}

}  // namespace tamwick
