/*
 * Turns a movement of the bar along its axis into one batch of changes for the controls around it.
 * MoveBy sorts the siblings by where they lie beside the bar in the designed layout, cuts the
 * wanted distance down to what the shrinking side can give, and passes all the changes to the form
 * in one call. A drag takes the same path: DraggedTo works out the distance still missing from
 * where the bar stands now, and OnMoved waits until DragEnded.
 */
#include "components/splitter.h"

#include <algorithm>

#include "components/application.h"
#include "components/native_hooks.h"

namespace tamwick {
namespace {

// The least a pane keeps, in design units.
constexpr int kLeastPane = 40;

// The part of a box along the bar's axis and across it.
int Start(const TRect& r, bool vertical) {
  return vertical ? r.Left : r.Top;
}
int End(const TRect& r, bool vertical) {
  return vertical ? r.Right() : r.Bottom();
}
int Length(const TRect& r, bool vertical) {
  return vertical ? r.Width : r.Height;
}
// Strict comparisons: boxes that only meet at an edge across the axis, such as spans 0 to 100 and
// 100 to 200, do not share a band.
bool Beside(const TRect& a, const TRect& b, bool vertical) {
  return vertical ? a.Top < b.Bottom() && b.Top < a.Bottom()
                  : a.Left < b.Right() && b.Left < a.Right();
}

}  // namespace

std::unique_ptr<native::Control> TSplitter::MakeNative(const TControlRow& row) {
  return native::MakeSplitter(*this, row);
}

// A square bar counts as vertical.
bool TSplitter::Vertical() const {
  const TRect bounds = Form()->Designed(*this);
  return bounds.Height >= bounds.Width;
}

TSplitter::Sides TSplitter::Neighbours() const {
  const TForm& form = *Form();
  const bool vertical = Vertical();
  const TRect bar = form.Designed(*this);
  // Up to the next bar across the same band.
  int limit = 1 << 30;
  for (TControl* control : form.ChildrenOf(Parent())) {
    const TRect box = form.Designed(*control);
    if (control != this && dynamic_cast<TSplitter*>(control) != nullptr &&
        Beside(box, bar, vertical) && Start(box, vertical) >= End(bar, vertical))
      limit = std::min(limit, Start(box, vertical));
  }
  Sides sides;
  for (TControl* control : form.ChildrenOf(Parent())) {
    if (control == this) continue;
    const TRect box = form.Designed(*control);
    if (!Beside(box, bar, vertical)) continue;
    // Touching means equal edges in the designed layout: with a bar starting at 200, a pane ending
    // at 200 goes into `before`, one ending at 199 into none of the lists.
    if (End(box, vertical) == Start(bar, vertical)) sides.before.push_back(control);
    if (Start(box, vertical) == End(bar, vertical))
      sides.after.push_back(control);
    else if (Start(box, vertical) > End(bar, vertical) && Start(box, vertical) < limit)
      sides.beyond.push_back(control);
  }
  return sides;
}

// As far as `delta` goes before a pane on the side that gives room would be too small.
int TSplitter::Allowed(const Sides& sides, int delta) const {
  const bool vertical = Vertical();
  const int least = Form()->Scaled(kLeastPane);
  std::vector<TControl*> giving = delta < 0 ? sides.before : sides.after;
  const TAnchors bothSides = vertical ? akLeft | akRight : akTop | akBottom;
  // Controls further on that are anchored to both edges lose length as the bar comes closer, so
  // they limit it too; those that only move along do not.
  if (delta > 0)
    for (TControl* control : sides.beyond)
      if ((Form()->AnchorsOf(*control) & bothSides) == bothSides) giving.push_back(control);
  // What is hidden (a pane shown only at times) has no say.
  for (const TControl* pane : giving) {
    if (!pane->Gives() || !pane->Visible()) continue;
    // A pane squeezed by a small window is placed by its anchors again once a bar has moved.
    const int length =
        std::min({Length(pane->Bounds(), vertical), Length(Form()->Anchored(*pane), vertical),
                  Length(Form()->Designed(*pane), vertical)});
    // With a least of 40, a pane 60 long has 20 to give, so a delta of -50 becomes -20. A pane
    // already below the least gives 0, which stops the bar in that direction.
    const int room = std::max(0, length - least);
    delta = delta < 0 ? std::max(delta, -room) : std::min(delta, room);
  }
  return delta;
}

int TSplitter::MoveBy(int delta) {
  const Sides sides = Neighbours();
  delta = Allowed(sides, delta);
  if (delta == 0) return 0;
  const bool vertical = Vertical();
  const auto along = [vertical](int start, int length) {
    return vertical ? TRect{start, 0, length, 0} : TRect{0, start, 0, length};
  };
  // Each rectangle holds changes, not places. For a delta of 30 a pane before the bar gets 30
  // longer, while one after it starts 30 later and gets 30 shorter, which keeps its far edge.
  std::vector<std::pair<TControl*, TRect>> changes{{this, along(delta, 0)}};
  for (TControl* pane : sides.before)
    if (pane->Gives()) changes.emplace_back(pane, along(0, delta));
  for (TControl* pane : sides.after)
    changes.emplace_back(pane, along(delta, pane->Gives() ? -delta : 0));
  const TAnchors nearSide = vertical ? akLeft : akTop, farSide = vertical ? akRight : akBottom;
  for (TControl* control : sides.beyond) {
    const TAnchors anchors = Form()->AnchorsOf(*control);
    if (!(anchors & nearSide)) continue;
    const bool stretches = (anchors & farSide) && control->Gives();
    changes.emplace_back(control, along(delta, stretches ? -delta : 0));
  }
  Form()->MoveControls(changes);
  if (!dragging_) Moved();
  return delta;
}

void TSplitter::DragStarted() {
  dragging_ = true;
  pressedAt_ = Start(Bounds(), Vertical());
}

void TSplitter::DraggedTo(int fromPress) {
  if (!dragging_) return;
  // Measured from the press, not from the last report: pressed at 200, pointer 30 along, bar now
  // at 210, so 20 are left to move. Distance refused by a pane at its least is thus asked for
  // again with the next report.
  MoveBy(pressedAt_ + fromPress - Start(Bounds(), Vertical()));
}

void TSplitter::DragEnded() {
  if (!dragging_) return;
  dragging_ = false;
  Moved();
}

void TSplitter::Moved() {
  if (!OnMoved) return;
  // A copy, so that a handler that assigns OnMoved does not destroy the function being run.
  const TNotifyEvent handler = OnMoved;
  HandleEvent([this, &handler] { handler(this); });
}

}  // namespace tamwick
