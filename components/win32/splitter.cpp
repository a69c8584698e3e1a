// TSplitter on Win32: a bar of the window's colour with a raised edge, that takes the mouse while
// its button is down and shows the resize cursor.
#include "components/splitter.h"

#include <windowsx.h>

#include "components/win32/native.h"

namespace tamwick::win32 {
namespace {

constexpr wchar_t kSplitterClass[] = L"TamwickSplitter";

class Splitter : public Child<native::Control> {
 public:
  // The comma expression registers the window class before the base constructor creates a window
  // of it.
  Splitter(TSplitter& splitter, const TControlRow& row)
      : Child(splitter, (Register(), kSplitterClass), 0, 0, row), splitter_(splitter) {}

  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, splitter_.Vertical() ? IDC_SIZEWE : IDC_SIZENS));
        return TRUE;
      case WM_LBUTTONDOWN:
        SetCapture(handle_);
        // The press is kept in screen coordinates because the bar itself may move during the drag,
        // which would shift its client coordinates under a resting pointer.
        pressedAt_ = OnScreen(lParam);
        splitter_.DragStarted();
        return 0;
      case WM_MOUSEMOVE:
        if (GetCapture() == handle_) {
          const POINT at = OnScreen(lParam);
          // The whole distance since the press, not the step since the last move: pressed at x 300
          // and now at 340 gives 40, back at 290 gives -10.
          splitter_.DraggedTo(splitter_.Vertical() ? at.x - pressedAt_.x : at.y - pressedAt_.y);
        }
        return 0;
      case WM_LBUTTONUP:
        if (GetCapture() == handle_) ReleaseCapture();
        return 0;
      // The one place where a drag ends. ReleaseCapture in WM_LBUTTONUP leads here, and so does
      // losing the mouse to another window, so DragEnded must not be called from the button
      // message too.
      case WM_CAPTURECHANGED:
        splitter_.DragEnded();
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(handle_, &paint);
        RECT whole{};
        GetClientRect(handle_, &whole);
        FillRect(dc, &whole, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &whole, BDR_RAISEDINNER,
                 splitter_.Vertical() ? BF_LEFT | BF_RIGHT : BF_TOP | BF_BOTTOM);
        EndPaint(handle_, &paint);
        return 0;
      }
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
  }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages sent before the window's user data is set, or while the object is not yet a
    // Splitter, find no bar and get the default handling.
    auto* bar = dynamic_cast<Splitter*>(
        reinterpret_cast<Native*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    if (bar == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return bar->Message(message, wParam, lParam);
  }
  static void Register() {
    // The static makes the registration happen once, however many splitters are created.
    static const bool registered = [] {
      WNDCLASSEXW kind{};
      kind.cbSize = sizeof kind;
      kind.style = CS_HREDRAW | CS_VREDRAW;
      kind.lpfnWndProc = Proc;
      kind.hInstance = GetModuleHandleW(nullptr);
      // No class cursor, since WM_SETCURSOR picks one by the splitter's direction.
      kind.hCursor = nullptr;
      kind.lpszClassName = kSplitterClass;
      return RegisterClassExW(&kind) != 0;
    }();
    (void)registered;
  }
  POINT OnScreen(LPARAM lParam) const {
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(handle_, &at);
    return at;
  }

  TSplitter& splitter_;
  POINT pressedAt_{};
};

}  // namespace
}  // namespace tamwick::win32

namespace tamwick::native {

std::unique_ptr<Control> MakeSplitter(TSplitter& splitter, const TControlRow& row) {
  return std::make_unique<win32::Splitter>(splitter, row);
}

}  // namespace tamwick::native
