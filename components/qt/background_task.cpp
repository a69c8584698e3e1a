#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <deque>
#include <mutex>
#include <utility>

#include "components/background_task.h"
#include "components/background_task_p.h"

namespace tamwick::qt {
namespace {

// Results wait in a queue of our own, handed over under a mutex; what travels through Qt's event
// queue is only a bare event that wakes the GUI thread's object. Nothing a worker wrote is then
// read on the GUI thread except through the mutex, which the thread checker sees (Qt's own
// locking it cannot). The events still queued when the object goes are dropped with it.
class Receiver : public QObject {
 public:
  explicit Receiver(std::function<void()> wake) : wake_(std::move(wake)) {}

  // Whatever the event, one waiting result (if any) is delivered: reading the event itself would
  // read what the worker wrote. Each result posts its own event, so each arrives once, in order.
  bool event(QEvent* event) override {
    wake_();
    return QObject::event(event);
  }

 private:
  std::function<void()> wake_;
};

class TaskPoster : public native::TaskPoster {
 public:
  explicit TaskPoster(TBackgroundTask& task) : task_(task), receiver_([this] { Deliver(); }) {}

  void Post(std::uint64_t run, std::function<void()> finish) override {
    {
      const std::lock_guard lock(mutex_);
      waiting_.emplace_back(run, std::move(finish));
    }
    QCoreApplication::postEvent(&receiver_, new QEvent(QEvent::User));
  }

 private:
  void Deliver() {
    std::pair<std::uint64_t, std::function<void()>> next;
    {
      const std::lock_guard lock(mutex_);
      if (waiting_.empty()) return;
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    task_.Arrived(next.first, std::move(next.second));
  }

  TBackgroundTask& task_;
  std::mutex mutex_;
  std::deque<std::pair<std::uint64_t, std::function<void()>>> waiting_;
  Receiver receiver_;
};

}  // namespace
}  // namespace tamwick::qt

namespace tamwick::native {

std::unique_ptr<TaskPoster> MakeTaskPoster(TBackgroundTask& task) {
  return std::make_unique<qt::TaskPoster>(task);
}

}  // namespace tamwick::native
