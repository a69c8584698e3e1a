// One batch at a time among the desktop program's processes that a file manager starts: Explorer
// starts one process per selected archive, and each waits for its turn, so that their progress
// windows come one after another. The turn is a named mutex (Windows) or a lock on a file in the
// user's runtime folder (elsewhere; without one, in the temporary folder when the file there is
// the user's alone, else in the user's cache folder); a process that dies gives it up.
//
//   BatchTurn turn = BatchTurn::Wait();   // blocks while another process holds it
//   ...                                   // the batch
//   turn.Release();                       // or the destructor
#pragma once

#include <optional>

namespace tamwick {

class BatchTurn {
 public:
  // Blocks until the turn is free, then holds it. A turn that cannot be made (no runtime
  // folder, no mutex) is held at once: the batch runs rather than never.
  static BatchTurn Wait();
  // The turn if it is free now; nullopt while another holds it.
  static std::optional<BatchTurn> Try();

  BatchTurn(BatchTurn&& other) noexcept;
  BatchTurn& operator=(BatchTurn&& other) noexcept;
  BatchTurn(const BatchTurn&) = delete;
  BatchTurn& operator=(const BatchTurn&) = delete;
  ~BatchTurn() { Release(); }

  void Release();

 private:
#ifdef _WIN32
  using Handle = void*;
  static constexpr Handle kNone = nullptr;
#else
  using Handle = int;
  static constexpr Handle kNone = -1;
#endif
  explicit BatchTurn(Handle handle) : handle_(handle) {}
  static std::optional<BatchTurn> Take(bool wait);

  Handle handle_ = kNone;
};

}  // namespace tamwick
