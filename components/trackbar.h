// A slider over a range of whole numbers (TTrackBar): dragged, clicked beside its thumb, or moved
// with the arrow keys (a line), Page Up and Page Down (a page), Home and End.
#pragma once

#include <memory>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

class TTrackBar : public TControl {
 public:
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  // The range, the position kept inside it; neither runs OnChange.
  void SetRange(int min, int max);
  void SetPosition(int position);
  // How far an arrow key and a page key move it.
  void SetSteps(int line, int page);
  // The user moved it.
  TNotifyEvent OnChange;

  bool TabStop() const override { return true; }
  bool Gives() const override { return true; }

  // For the backends: the user moved it to `position`.
  void Moved(int position);

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;

 private:
  int min_ = 0, max_ = 100, position_ = 0;
};

}  // namespace tamwick
