// Workers that make an extraction's small files: each job is one new file whose bytes are in
// memory, created, written and committed in a folder the target lent (FolderWriter). The deciding
// thread submits jobs and collects them in its own order; a worker never calls the host.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/disk/disk.h"

namespace tamwick {

struct FileJob {
  enum class Result {
    kCommitted,   // under its name; `identity` is the file's
    kFailed,      // not written, for `error`; nothing left behind
    kHandedBack,  // the file could not be made or held, or its name was taken: the deciding
                  // thread rules
    kDropped,     // never started
  };

  // Set before Submit.
  std::shared_ptr<FolderWriter> folder;
  std::string leaf;
  std::vector<char> bytes;

  // Set by the worker; read once Done.
  Result result = Result::kDropped;
  SystemError error = 0;
  FileIdentity identity;
  // Committed: the output, which holds the file, so that taking it back removes that very file.
  std::unique_ptr<OutputFile> output;

 private:
  friend class WritePool;
  std::atomic<bool> done = false;
};

class WritePool {
 public:
  // Up to `workers` threads, as many as the system gives.
  explicit WritePool(int workers);
  // The jobs not started are dropped; the files in hand are finished first.
  ~WritePool();
  WritePool(const WritePool&) = delete;
  WritePool& operator=(const WritePool&) = delete;

  int workers() const { return static_cast<int>(threads_.size()); }
  void Submit(FileJob& job);
  bool Done(const FileJob& job) const { return job.done.load(std::memory_order_acquire); }
  // Called by one thread only, the one that submits.
  void Wait(const FileJob& job);
  // Every job not started yet ends now, kDropped.
  void DropQueued();

 private:
  void Work();
  static void Make(FileJob& job);
  void Finished(FileJob& job);

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<FileJob*> queue_;
  bool ending_ = false;
  // The job the submitting thread sleeps on, if any: a worker that finishes another one wakes
  // nobody, and one that finishes it needs no lock unless it is awaited.
  std::atomic<const FileJob*> awaited_ = nullptr;
  std::vector<std::thread> threads_;
};

}  // namespace tamwick
