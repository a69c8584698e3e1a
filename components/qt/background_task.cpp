#include <QMetaObject>
#include <QObject>

#include "components/background_task.h"
#include "components/background_task_p.h"

namespace tamwick::qt {
namespace {

// A result travels as a queued call on an object of the GUI thread; the calls still queued
// when the object goes are dropped with it.
class TaskPoster : public native::TaskPoster {
 public:
  explicit TaskPoster(TBackgroundTask& task) : task_(task) {}

  void Post(std::uint64_t run, std::function<void()> finish) override {
    QMetaObject::invokeMethod(
        &receiver_, [&task = task_, run, finish = std::move(finish)] { task.Arrived(run, finish); },
        Qt::QueuedConnection);
  }

 private:
  TBackgroundTask& task_;
  QObject receiver_;
};

}  // namespace
}  // namespace tamwick::qt

namespace tamwick::native {

std::unique_ptr<TaskPoster> MakeTaskPoster(TBackgroundTask& task) {
  return std::make_unique<qt::TaskPoster>(task);
}

}  // namespace tamwick::native
