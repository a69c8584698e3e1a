#include "archive/extract/write_pool.h"

#include <algorithm>
#include <optional>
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
  job.next = nullptr;
  job.done.store(false, std::memory_order_relaxed);
  {
    std::lock_guard lock(mutex_);
    auto [found, added] = lanesByKey_.try_emplace(job.lane);
    if (added) found->second = lanes_.insert(lanes_.end(), Lane{.key = job.lane});
    Lane& lane = *found->second;
    (lane.last != nullptr ? lane.last->next : lane.first) = &job;
    lane.last = &job;
    ++waiting_;
    if (asleep_ == 0 || waiting_ <= static_cast<std::size_t>(awake_)) return;
  }
  queued_.notify_one();
}

// The job is announced as awaited before its state is read again, and a worker reads whether it
// is awaited after marking it done (both in one total order): one of the two sees the other, so
// a wake-up is never lost, and a worker wakes nobody for the many jobs that are not awaited.
void WritePool::Wait(const FileJob& job) {
  if (Done(job)) return;
  std::unique_lock lock(mutex_);
  // Jobs left for the workers awake, which may be slow on a file, go to one asleep.
  if (waiting_ > 0 && asleep_ > 0) queued_.notify_one();
  awaited_.store(&job, std::memory_order_seq_cst);
  finished_.wait(lock, [&] { return job.done.load(std::memory_order_seq_cst); });
  awaited_.store(nullptr, std::memory_order_relaxed);
}

void WritePool::DropQueued() {
  std::vector<FileJob*> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.reserve(waiting_);
    for (auto lane = lanes_.begin(); lane != lanes_.end();) {
      for (FileJob* job = lane->first; job != nullptr; job = job->next) dropped.push_back(job);
      lane->first = lane->last = nullptr;
      if (lane->workers > 0) {
        ++lane;
      } else {
        lanesByKey_.erase(lane->key);
        lane = lanes_.erase(lane);
      }
    }
    waiting_ = 0;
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

// The oldest job of the first lane no worker is in; when every lane with jobs has one, of the
// first lane with jobs. Called with the lock held and a job waiting.
FileJob* WritePool::Take(Lanes::iterator& in) {
  auto shared = lanes_.end();
  in = lanes_.end();
  for (auto lane = lanes_.begin(); lane != lanes_.end(); ++lane) {
    if (lane->first == nullptr) continue;
    if (lane->workers == 0) {
      in = lane;
      break;
    }
    if (shared == lanes_.end()) shared = lane;
  }
  if (in == lanes_.end()) in = shared;
  FileJob* job = in->first;
  in->first = job->next;
  if (in->first == nullptr) in->last = nullptr;
  ++in->workers;
  --waiting_;
  return job;
}

void WritePool::Leave(Lanes::iterator lane) {
  if (--lane->workers > 0 || lane->first != nullptr) return;
  lanesByKey_.erase(lane->key);
  lanes_.erase(lane);
}

// A worker leaves its lane and takes the next job in one hold of the lock. The submitting thread
// wakes a worker only when more jobs wait than workers are awake to take them, and before it
// sleeps itself; a worker that takes a job and sees more waiting wakes another. So waking the
// workers costs the one deciding thread next to nothing.
void WritePool::Work() {
  std::optional<Lanes::iterator> lane;
  std::unique_lock lock(mutex_);
  ++awake_;
  for (;;) {
    if (lane) Leave(*lane);
    lane.reset();
    while (!ending_ && waiting_ == 0) {
      --awake_;
      ++asleep_;
      queued_.wait(lock);
      --asleep_;
      ++awake_;
    }
    if (waiting_ == 0) return;
    FileJob* job = Take(lane.emplace());
    const bool wakeAnother = waiting_ > 0 && asleep_ > 0;
    lock.unlock();
    if (wakeAnother) queued_.notify_one();
    try {
      Make(*job);
    } catch (...) {
      // Out of memory on the way: the deciding thread makes the file again, and tells.
      job->result = FileJob::Result::kHandedBack;
    }
    Finished(*job);
    lock.lock();
  }
}

// The job's bytes from the archive into `out`, in pieces through a buffer of the worker's own;
// the error of a write, or `read` false when the archive does not give them whole.
SystemError WritePool::CopyIn(const FileJob& job, OutputFile& out, bool& read) {
  constexpr std::size_t kPiece = 64 << 10;
  thread_local std::vector<char> buffer;
  buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(job.size, kPiece)));
  for (std::uint64_t done = 0; done < job.size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(job.size - done, kPiece));
    const ArchiveFile::ReadResult got =
        job.archive->ReadAt(job.start + static_cast<std::int64_t>(done), buffer.data(), n);
    if (got.error != 0 || got.got != n) {
      read = false;
      return 0;
    }
    if (const SystemError err = out.Write(buffer.data(), n); err != 0) return err;
    done += n;
  }
  return 0;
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
  bool read = true;
  job.error = CopyIn(job, *out.output, read);
  if (!read) {
    // The deciding thread reads it again, the one-thread way, and tells what fails.
    job.result = FileJob::Result::kHandedBack;
    job.error = 0;
    return;
  }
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
