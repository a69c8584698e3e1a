/*
 * Puts check boxes and track bars on the system's controls. Setters send messages down to the
 * control; Notify reads the new state back from the control and passes it to the component, so
 * neither class keeps a copy of the state.
 */
#include "components/win32/native.h"

#include <commctrl.h>

#include "components/check_box.h"
#include "components/trackbar.h"

namespace tamwick::win32 {
namespace {

// ---- TCheckBox

class CheckBox : public Child<native::CheckBox> {
 public:
  CheckBox(TCheckBox& box, const TControlRow& row)
      : Child(box, L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0, row), box_(box) {
    std::wstring text;
    for (wchar_t c : WideFromUtf8(row.Caption)) {
      text += c;
      // The button takes a single & as the mark of an access key, so each is doubled: R&D is sent
      // as R&&D and shown as R&D.
      if (c == L'&') text += L'&';
    }
    SetWindowTextW(handle_, text.c_str());
  }
  void SetChecked(bool checked) override {
    // BM_SETCHECK sends no BN_CLICKED, so a change made by the program does not come back through
    // Toggled.
    SendMessageW(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  void Notify(int code) override {
    // An automatic check box has already changed its mark when the click is reported.
    if (code == BN_CLICKED) box_.Toggled(SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED);
  }

 private:
  TCheckBox& box_;
};

// ---- TTrackBar

class TrackBar : public Child<native::TrackBar> {
 public:
  TrackBar(TTrackBar& bar, const TControlRow& row)
      : Child(bar, TRACKBAR_CLASSW, WS_TABSTOP | TBS_HORZ | TBS_NOTICKS | TBS_BOTH, 0, row),
        bar_(bar) {}
  void SetRange(int min, int max) override {
    // Only the second message redraws, so the bar is not painted with the new minimum and the old
    // maximum.
    SendMessageW(handle_, TBM_SETRANGEMIN, FALSE, min);
    SendMessageW(handle_, TBM_SETRANGEMAX, TRUE, max);
  }
  void SetPosition(int position) override { SendMessageW(handle_, TBM_SETPOS, TRUE, position); }
  void SetSteps(int line, int page) override {
    SendMessageW(handle_, TBM_SETLINESIZE, 0, line);
    SendMessageW(handle_, TBM_SETPAGESIZE, 0, page);
  }
  // WM_HSCROLL's code: every move of the thumb, by the mouse or the keys.
  void Notify(int) override { bar_.Moved(int(SendMessageW(handle_, TBM_GETPOS, 0, 0))); }

 private:
  TTrackBar& bar_;
};

}  // namespace
}  // namespace tamwick::win32

namespace tamwick::native {

std::unique_ptr<CheckBox> MakeCheckBox(TCheckBox& box, const TControlRow& row) {
  return std::make_unique<win32::CheckBox>(box, row);
}

std::unique_ptr<TrackBar> MakeTrackBar(TTrackBar& bar, const TControlRow& row) {
  return std::make_unique<win32::TrackBar>(bar, row);
}

}  // namespace tamwick::native
