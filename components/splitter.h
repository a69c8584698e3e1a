// TSplitter: a bar between panes that a person drags to give one side the room the other gives
// up. A bar taller than it is wide moves left and right, a wider one up and down. The panes are
// the controls of the bar's parent that touch it in its layout table: those that end where the
// bar begins grow with the drag, those that begin where it ends move along and give the same
// room (one that does not give room, a button, only moves along). What lies further on, up to
// the next bar, goes along as it keeps to the bar's side: a control anchored to that side moves,
// one anchored to both sides keeps its far edge, one anchored to the far side only stays where it
// is. No pane becomes narrower than
// the least a stretching control keeps. Where the panes are then follows the table's anchors as
// before, so a window that grows still grows the panes anchored to both its edges.
#pragma once

#include <memory>
#include <vector>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

class TSplitter : public TControl {
 public:
  // Whether the bar moves left and right (true) or up and down.
  bool Vertical() const;
  // Moves the bar `delta` pixels along its axis, as far as the panes allow; how far it moved.
  int MoveBy(int delta);
  // Runs when a drag has ended, and after MoveBy.
  TNotifyEvent OnMoved;

  bool KeepsRoom() const override { return true; }

  // For the backends: the button went down on the bar; the pointer is `fromPress` pixels along
  // the bar's axis from where it went down; it came up.
  void DragStarted();
  void DraggedTo(int fromPress);
  void DragEnded();

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;

 private:
  struct Sides {
    std::vector<TControl*> before, after, beyond;
  };
  Sides Neighbours() const;
  int Allowed(const Sides& sides, int delta) const;
  void Moved();

  int pressedAt_ = 0;  // where the bar was when the button went down
  bool dragging_ = false;
};

}  // namespace tamwick
