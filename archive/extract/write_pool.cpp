#include "archive/extract/write_pool.h"

#include <system_error>

namespace tamwick {

// A thread the system refuses (no room for its stack under a limit of address space) is one
// worker less.
WritePool::WritePool(int workers) {
  threads_.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

WritePool::~WritePool() {
  DropQueued();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WritePool::Submit(FileJob& job) {
  job.result = FileJob::Result::kDropped;
  job.error = 0;
  job.identity = {};
  job.output.reset();
  job.done.store(false, std::memory_order_relaxed);
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(&job);
  }
  queued_.notify_one();
}

// The job is announced as awaited before its state is read again, and a worker reads whether it
// is awaited after marking it done (both in one total order): one of the two sees the other, so
// a wake-up is never lost, and a worker wakes nobody for the many jobs that are not awaited.
void WritePool::Wait(const FileJob& job) {
  if (Done(job)) return;
  std::unique_lock lock(mutex_);
  awaited_.store(&job, std::memory_order_seq_cst);
  finished_.wait(lock, [&] { return job.done.load(std::memory_order_seq_cst); });
  awaited_.store(nullptr, std::memory_order_relaxed);
}

void WritePool::DropQueued() {
  std::deque<FileJob*> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
  }
  for (FileJob* job : dropped) Finished(*job);
}

void WritePool::Finished(FileJob& job) {
  job.done.store(true, std::memory_order_seq_cst);
  if (awaited_.load(std::memory_order_seq_cst) != &job) return;
  // Taken once, so that the waiter is either before its last look or asleep.
  { std::lock_guard lock(mutex_); }
  finished_.notify_all();
}

void WritePool::Work() {
  for (;;) {
    FileJob* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = queue_.front();
      queue_.pop_front();
    }
    try {
      Make(*job);
    } catch (...) {
      // Out of memory on the way: the deciding thread makes the file again, and tells.
      job->result = FileJob::Result::kHandedBack;
    }
    Finished(*job);
  }
}

// As the deciding thread writes a new file, but a name found taken, or a file that cannot be
// made, goes back to it: what then happens is a question of the order of entries.
void WritePool::Make(FileJob& job) {
  OutputResult out = job.folder->CreateNew(job.leaf);
  if (!out.output) {
    job.result = FileJob::Result::kHandedBack;
    job.error = out.error;
    return;
  }
  if (!job.bytes.empty()) job.error = out.output->Write(job.bytes.data(), job.bytes.size());
  if (job.error != 0) {
    job.result = FileJob::Result::kFailed;
    return;
  }
  job.identity = out.output->Identity();
  job.error = job.folder->Commit(*out.output);
  if (job.error == 0) {
    job.result = FileJob::Result::kCommitted;
    job.output = std::move(out.output);
  } else {
    // A file that could not be held for want of a handle was not named either.
    job.result = IsTaken(job.error) || IsOutOfHandles(job.error) ? FileJob::Result::kHandedBack
                                                                 : FileJob::Result::kFailed;
  }
}

}  // namespace tamwick
