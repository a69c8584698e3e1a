#include "components/background_task.h"

#include <exception>
#include <utility>

#include "components/application.h"
#include "components/background_task_p.h"

namespace tamwick {

TBackgroundTask::TBackgroundTask() : poster_(native::MakeTaskPoster(*this)) {}

// The threads end before the poster goes: none posts to a poster that is gone.
TBackgroundTask::~TBackgroundTask() {
  Cancel();
  workers_.clear();
}

namespace {

// A report travels as its run's number with this bit set, so that it does not end the run.
constexpr std::uint64_t kReportBit = std::uint64_t{1} << 63;

}  // namespace

void TBackgroundTask::Start(Work work) {
  Start([work = std::move(work)](std::stop_token stop, const Report&) { return work(stop); });
}

void TBackgroundTask::Start(ReportingWork work) {
  Cancel();
  JoinEnded();
  const std::uint64_t run = ++run_;
  busy_ = true;
  Worker& worker = workers_.emplace_back();
  worker.thread = std::jthread([work = std::move(work), poster = poster_.get(), run,
                                ended = worker.ended](std::stop_token stop) {
    Finish finish;
    const Report report = [poster, run](Finish interim) {
      poster->Post(run | kReportBit, std::move(interim));
    };
    try {
      finish = work(stop, report);
    } catch (...) {
      // Raised again on the GUI thread, where event handlers' failures are shown.
      finish = [failure = std::current_exception()] { std::rethrow_exception(failure); };
    }
    poster->Post(run, std::move(finish));
    ended->store(true, std::memory_order_release);
  });
}

void TBackgroundTask::Cancel() {
  if (!busy_) return;
  busy_ = false;
  ++run_;  // what the work in hand hands back is no longer awaited
  workers_.back().thread.request_stop();
}

void TBackgroundTask::Arrived(std::uint64_t run, Finish finish) {
  const bool report = (run & kReportBit) != 0;
  run &= ~kReportBit;
  if (!report) JoinEnded();
  if (run != run_ || !busy_) return;
  if (!report) busy_ = false;
  if (finish) HandleEvent(finish);
}

// Threads that have posted their result end at once; they are joined here, on the GUI thread.
void TBackgroundTask::JoinEnded() {
  workers_.remove_if(
      [](const Worker& worker) { return worker.ended->load(std::memory_order_acquire); });
}

}  // namespace tamwick
