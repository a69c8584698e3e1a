// The native side of TBackgroundTask: hands a work's result from its thread to the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tamwick {
class TBackgroundTask;
}

namespace tamwick::native {

// Made on the GUI thread. Post may be called from any thread while the poster lives: it has
// TBackgroundTask::Arrived(run, finish) called on the GUI thread from the event loop. What is
// posted and has not arrived when the poster is destroyed is dropped.
class TaskPoster {
 public:
  virtual ~TaskPoster() = default;
  virtual void Post(std::uint64_t run, std::function<void()> finish) = 0;
};

std::unique_ptr<TaskPoster> MakeTaskPoster(TBackgroundTask& task);

}  // namespace tamwick::native
