// Workers that make an extraction's small files: each job is one new file, created, its bytes read
// from the archive and written, and committed in a folder the target lent (FolderWriter). The
// deciding thread submits jobs and collects them in its own order; a worker never calls the host.
//
// Linking a file into a folder takes that folder's lock, so workers that make files in one folder
// at once queue on it. The jobs are kept in lanes, one a folder, and a worker takes the oldest job
// of a lane no other worker is in; only when every lane with jobs waiting has a worker already
// does it join one, so that an archive of one or two folders still keeps every worker busy.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archive/disk/disk.h"

namespace tamwick {

struct FileJob {
  enum class Result {
    kCommitted,   // under its name; `identity` is the file's
    kFailed,      // not written, for `error`; nothing left behind
    kHandedBack,  // the file could not be made or held, its name was taken, or its bytes could
                  // not be read: the deciding thread rules
    kDropped,     // never started
  };

  // Set before Submit. `lane` names the folder (any number that is the same for the same
  // folder; two folders that share one are merely kept apart less).
  std::shared_ptr<FolderWriter> folder;
  std::uint64_t lane = 0;
  std::string leaf;
  // Where its bytes are, whole: read with ReadAt, which several threads may call at once.
  ArchiveFile* archive = nullptr;
  std::int64_t start = 0;
  std::uint64_t size = 0;

  // Set by the worker; read once Done.
  Result result = Result::kDropped;
  SystemError error = 0;
  FileIdentity identity;
  // Committed: the output, which holds the file, so that taking it back removes that very file.
  std::unique_ptr<OutputFile> output;

 private:
  friend class WritePool;
  std::atomic<bool> done = false;
  FileJob* next = nullptr;  // in its lane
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
  // A folder's jobs waiting, oldest first, and how many workers are in it now.
  struct Lane {
    std::uint64_t key = 0;
    FileJob* first = nullptr;
    FileJob* last = nullptr;
    int workers = 0;
  };
  using Lanes = std::list<Lane>;
  void Work();
  FileJob* Take(Lanes::iterator& in);
  void Leave(Lanes::iterator lane);
  static void Make(FileJob& job);
  static SystemError CopyIn(const FileJob& job, OutputFile& out, bool& read);
  void Finished(FileJob& job);

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  // The lanes with jobs waiting or a worker in them, in the order they came (so the first ones
  // hold the oldest jobs), found by key; and how many jobs wait in all.
  Lanes lanes_;
  std::unordered_map<std::uint64_t, Lanes::iterator> lanesByKey_;
  std::size_t waiting_ = 0;
  // Workers awake (making a file, or about to take one), and asleep until a job comes.
  int awake_ = 0;
  int asleep_ = 0;
  bool ending_ = false;
  // The job the submitting thread sleeps on, if any: a worker that finishes another one wakes
  // nobody, and one that finishes it needs no lock unless it is awaited.
  std::atomic<const FileJob*> awaited_ = nullptr;
  std::vector<std::thread> threads_;
};

}  // namespace tamwick
