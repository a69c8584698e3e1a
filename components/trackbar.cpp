/*
 * Mirrors a range and a position kept inside it to the native slider, and runs OnChange just for
 * moves reported through Moved.
 */
#include "components/trackbar.h"

#include <algorithm>

#include "components/application.h"
#include "components/native_hooks.h"

namespace tamwick {
namespace {

native::TrackBar& NativeOf(const TTrackBar& bar) {
  return static_cast<native::TrackBar&>(bar.Native());
}

}  // namespace

std::unique_ptr<native::Control> TTrackBar::MakeNative(const TControlRow& row) {
  return native::MakeTrackBar(*this, row);
}

void TTrackBar::SetRange(int min, int max) {
  min_ = min;
  // A max below min leaves the single value min, and keeps the bounds in the order std::clamp
  // requires.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  NativeOf(*this).SetRange(min_, max_);
  NativeOf(*this).SetPosition(position_);
}

void TTrackBar::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  NativeOf(*this).SetPosition(position_);
}

void TTrackBar::SetSteps(int line, int page) {
  NativeOf(*this).SetSteps(line, page);
}

void TTrackBar::Moved(int position) {
  position = std::clamp(position, min_, max_);
  // SetPosition stores the value before the native call, so a report of that same value ends here
  // without an event.
  if (position == position_) return;
  position_ = position;
  if (!OnChange) return;
  const TNotifyEvent handler = OnChange;
  HandleEvent([this, &handler] { handler(this); });
}

}  // namespace tamwick
