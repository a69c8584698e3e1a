// Work that runs on a thread of its own while the windows go on: what the work hands back runs
// later on the GUI thread, as an event handler. For the decoding, searching and comparing that
// would otherwise stall a window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <thread>

#include "components/types.h"

namespace tamwick {

namespace native {
class TaskPoster;
}

class TBackgroundTask : public TObject {
 public:
  // What a work hands back, to run on the GUI thread; empty for nothing to do there.
  using Finish = std::function<void()>;
  // Runs on the work's own thread; the token asks it to stop early (its result is dropped
  // then). It touches nothing the GUI thread uses; what it found travels in the Finish.
  using Work = std::function<Finish(std::stop_token)>;
  // Hands something to the GUI thread while the work goes on: it runs there, in the order
  // reported and before the Finish, unless the work was cancelled or replaced meanwhile.
  using Report = std::function<void(Finish)>;
  using ReportingWork = std::function<Finish(std::stop_token, const Report&)>;

  TBackgroundTask();
  // Cancels the work in hand and waits for every thread it started to end.
  ~TBackgroundTask() override;
  TBackgroundTask(const TBackgroundTask&) = delete;
  TBackgroundTask& operator=(const TBackgroundTask&) = delete;

  // Starts `work`, cancelling a work still in hand: only the last work started is finished.
  void Start(Work work);
  // Starts a work that reports as it goes (a search's hits as they are found).
  void Start(ReportingWork work);
  // Asks the work in hand to stop, and drops what it hands back; returns at once.
  void Cancel();
  // A work was started and has neither finished nor been cancelled.
  bool Busy() const { return busy_; }

  // For the backends: on the GUI thread, what run number `run` handed back.
  void Arrived(std::uint64_t run, Finish finish);

 private:
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  };
  void JoinEnded();

  std::unique_ptr<native::TaskPoster> poster_;
  std::list<Worker> workers_;  // the last is the work in hand
  std::uint64_t run_ = 0;      // the number of the last work started
  bool busy_ = false;
};

}  // namespace tamwick
