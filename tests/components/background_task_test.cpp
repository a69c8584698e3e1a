// Work on a thread of its own, its result on the GUI thread, on whichever backend is built:
// driven through tests/components/driver.h, and run under ThreadSanitizer by scripts/test.
#include "components/background_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "components/application.h"
#include "tests/components/driver.h"

namespace tamwick {
namespace {

using Finish = TBackgroundTask::Finish;

// Waits until the work is asked to stop.
void AwaitStop(const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any asked;
  std::unique_lock lock(mutex);
  asked.wait(lock, stop, [] { return false; });
}

// Runs the pending messages a few times over: what was posted before arrives meanwhile.
void RunPendingMessages() {
  int passes = 0;
  driver::RunUntil([&passes] { return ++passes > 3; });
}

TEST(BackgroundTask, RunsTheWorkOffTheGuiThreadAndWhatItHandsBackOnIt) {
  TBackgroundTask task;
  const std::thread::id gui = std::this_thread::get_id();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> working = false;
  std::thread::id worked, finished;
  std::vector<int> found;
  task.Start([&working, &worked, &finished, &found, released](std::stop_token) -> Finish {
    working = true;
    released.wait();
    std::vector<int> squares;
    for (int i = 0; i < 1000; ++i) squares.push_back(i * i);
    return [&worked, &finished, &found, squares, id = std::this_thread::get_id()] {
      worked = id;
      finished = std::this_thread::get_id();
      found = squares;
    };
  });
  EXPECT_TRUE(task.Busy());
  // The window's messages run while the work is held.
  ASSERT_TRUE(driver::RunUntil([&working] { return working.load(); }));
  bool posted = false;
  Application->Post([&posted] { posted = true; });
  EXPECT_TRUE(driver::RunUntil([&posted] { return posted; }));
  EXPECT_TRUE(task.Busy());
  EXPECT_TRUE(found.empty());

  release.set_value();
  ASSERT_TRUE(driver::RunUntil([&task] { return !task.Busy(); }));
  EXPECT_NE(worked, gui);
  EXPECT_EQ(finished, gui);
  ASSERT_EQ(found.size(), 1000u);
  EXPECT_EQ(found[999], 999 * 999);
}

// A work cancelled, or followed by another, is asked to stop, and what it hands back is
// dropped; only the last work started is finished.
TEST(BackgroundTask, DropsWhatACancelledWorkHandsBack) {
  for (const bool startAnother : {false, true}) {
    SCOPED_TRACE(startAnother ? "another work started" : "cancelled");
    TBackgroundTask task;
    auto probe = std::make_shared<int>(0);
    const std::weak_ptr<int> held = probe;  // by the first work's result, until it is dropped
    std::atomic<bool> stopAsked = false;
    std::string finished;
    task.Start([&, probe = std::move(probe)](std::stop_token stop) mutable -> Finish {
      AwaitStop(stop);
      stopAsked = stop.stop_requested();
      return [&finished, probe = std::move(probe)] { finished += "first"; };
    });
    if (startAnother)
      task.Start(
          [&finished](std::stop_token) -> Finish { return [&finished] { finished += "second"; }; });
    else
      task.Cancel();
    EXPECT_EQ(task.Busy(), startAnother);
    ASSERT_TRUE(driver::RunUntil([&] { return held.expired() && !task.Busy(); }));
    EXPECT_TRUE(stopAsked);
    EXPECT_EQ(finished, startAnother ? "second" : "");
  }
}

// Reports arrive on the GUI thread in order while the work goes on, the Finish after them; once
// the work is cancelled, what it still reports is dropped.
TEST(BackgroundTask, ReportsArriveInOrderWhileTheWorkGoesOn) {
  TBackgroundTask task;
  const std::thread::id gui = std::this_thread::get_id();
  std::vector<int> arrived;
  bool onGui = true, finished = false;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  task.Start([&, released](std::stop_token, const TBackgroundTask::Report& report) -> Finish {
    for (int i = 0; i < 3; ++i)
      report([&, i] {
        onGui = onGui && std::this_thread::get_id() == gui;
        arrived.push_back(i);
      });
    released.wait();
    return [&finished] { finished = true; };
  });
  ASSERT_TRUE(driver::RunUntil([&arrived] { return arrived.size() == 3; }));
  EXPECT_EQ(arrived, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(onGui);
  EXPECT_TRUE(task.Busy());  // a report does not end the work
  EXPECT_FALSE(finished);
  release.set_value();
  ASSERT_TRUE(driver::RunUntil([&finished] { return finished; }));
  EXPECT_FALSE(task.Busy());

  std::atomic<bool> reported = false;
  bool late = false;
  task.Start([&](std::stop_token stop, const TBackgroundTask::Report& report) -> Finish {
    AwaitStop(stop);
    report([&late] { late = true; });
    reported = true;
    return {};
  });
  task.Cancel();
  ASSERT_TRUE(driver::RunUntil([&reported] { return reported.load(); }));
  RunPendingMessages();
  EXPECT_FALSE(late);
}

// A task that goes asks its work to stop and waits for it; what the work handed back never
// arrives.
TEST(BackgroundTask, EndsItsWorkWhenItGoes) {
  auto task = std::make_unique<TBackgroundTask>();
  std::atomic<bool> stopAsked = false;
  bool finished = false;
  task->Start([&stopAsked, &finished](std::stop_token stop) -> Finish {
    AwaitStop(stop);
    stopAsked = true;
    return [&finished] { finished = true; };
  });
  task.reset();
  EXPECT_TRUE(stopAsked);
  RunPendingMessages();
  EXPECT_FALSE(finished);
}

// An exception from the work is shown as one from an event handler is, and the program goes on.
TEST(BackgroundTask, ShowsAFailedWorksException) {
  TBackgroundTask task;
  std::string shown;
  driver::WhenMessageBox(shown);
  task.Start([](std::stop_token) -> Finish { throw std::runtime_error("the picture is gone"); });
  EXPECT_TRUE(driver::RunUntil([&shown] { return !shown.empty(); }));
  EXPECT_EQ(shown, "the picture is gone");
  EXPECT_FALSE(task.Busy());
}

}  // namespace
}  // namespace tamwick
