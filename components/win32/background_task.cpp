#include "components/background_task.h"
#include "components/background_task_p.h"
#include "components/win32/native.h"

namespace tamwick::win32 {
namespace {

// A result travels as a message to a hidden window of the GUI thread, one heap-held function a
// message (PostProc runs it); the messages still queued when the window goes are taken back.
class TaskPoster : public native::TaskPoster {
 public:
  explicit TaskPoster(TBackgroundTask& task)
      : task_(task),
        window_((RegisterClasses(), CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                    nullptr, GetModuleHandleW(nullptr), nullptr))) {
  }
  ~TaskPoster() override {
    MSG msg;
    while (PeekMessageW(&msg, window_, WM_APP, WM_APP, PM_REMOVE)) {
      std::unique_ptr<std::function<void()>> dropped(
          reinterpret_cast<std::function<void()>*>(msg.lParam));
    }
    DestroyWindow(window_);
  }
  TaskPoster(const TaskPoster&) = delete;
  TaskPoster& operator=(const TaskPoster&) = delete;

  void Post(std::uint64_t run, std::function<void()> finish) override {
    auto held = std::make_unique<std::function<void()>>(
        [&task = task_, run, finish = std::move(finish)] { task.Arrived(run, finish); });
    if (PostMessageW(window_, WM_APP, 0, reinterpret_cast<LPARAM>(held.get()))) held.release();
  }

 private:
  TBackgroundTask& task_;
  HWND window_;
};

}  // namespace
}  // namespace tamwick::win32

namespace tamwick::native {

std::unique_ptr<TaskPoster> MakeTaskPoster(TBackgroundTask& task) {
  return std::make_unique<win32::TaskPoster>(task);
}

}  // namespace tamwick::native
