/*
 * Plays one loaded sound: a background task decodes blocks from the source, Arrived adds them to
 * queue_, and Pump, run by the timer and by arrivals while playing, moves them to the output and
 * follows how much was heard. The source is shared with the task and read under a mutex. Restart
 * sets the source and the counters to one place together, so the position is start_ plus played_.
 * Listeners learn of changes through OnChange.
 */
#include "components/sound_player.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tamwick {
namespace {

constexpr int kPumpMs = 30;
// Decoded a block at a time, a tenth of a second; up to half a second waits decoded.
constexpr int kBlocksASecond = 10;
constexpr int kQueuedBlocks = 5;

}  // namespace

TSoundPlayer::TSoundPlayer(SoundOutputOpener opener) : opener_(std::move(opener)) {
  timer_.OnTimer = [this](TObject*) {
    Pump();
    // Starts the timer again after each tick, unless Pump has just reached the end and stopped.
    if (state_ == State::kPlaying) timer_.Start(kPumpMs);
  };
}

TSoundPlayer::~TSoundPlayer() {
  decoding_.Cancel();
}

void TSoundPlayer::Load(std::unique_ptr<SoundSource> source) {
  Unload();
  format_ = source->format();
  length_ = source->length();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->source = std::move(source);
  }
  state_ = State::kStopped;
  Changed();
}

void TSoundPlayer::Unload() {
  if (state_ == State::kEmpty) return;
  Stop();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->source.reset();
  }
  state_ = State::kEmpty;
  format_ = {};
  length_ = 0;
  problem_.clear();
  Changed();
}

void TSoundPlayer::Play() {
  switch (state_) {
    case State::kEmpty:
    case State::kPlaying:
      return;
    case State::kPaused:
      output_->Resume();
      break;
    case State::kStopped:
    case State::kNoDevice: {
      std::string problem;
      output_ = opener_(format_, problem);
      if (!output_) {
        state_ = State::kNoDevice;
        problem_ = problem.empty() ? "no sound device" : problem;
        Changed();
        return;
      }
      if (state_ == State::kNoDevice) problem_.clear();
      // A new output counts from zero, so the counters start again too; the place sought while
      // stopped, or kept after a missing device, is where the sound goes on.
      Restart(start_ + played_);
      break;
    }
  }
  state_ = State::kPlaying;
  DecodeMore();
  timer_.Start(kPumpMs);
  Changed();
}

void TSoundPlayer::Pause() {
  if (state_ != State::kPlaying) return;
  output_->Pause();
  timer_.Stop();
  state_ = State::kPaused;
  Changed();
}

void TSoundPlayer::TogglePlay() {
  if (state_ == State::kPlaying) {
    Pause();
  } else {
    Play();
  }
}

void TSoundPlayer::Stop() {
  if (state_ == State::kEmpty) return;
  timer_.Stop();
  output_.reset();
  Restart(0);
  if (state_ != State::kNoDevice) state_ = State::kStopped;
  Changed();
}

void TSoundPlayer::Seek(std::int64_t frame) {
  if (state_ == State::kEmpty) return;
  // The output's count and played_ must return to zero together, or old frames would count towards
  // the new position.
  if (output_) output_->Reset();
  Restart(std::clamp<std::int64_t>(frame, 0, length_));
  if (state_ == State::kPlaying) DecodeMore();
  Changed();
}

void TSoundPlayer::SetVolume(double volume) {
  volume_ = std::clamp(volume, 0.0, 1.0);
}

std::int64_t TSoundPlayer::position() const {
  return start_ + played_;
}

// Drops what was decoded and goes on from `frame`.
void TSoundPlayer::Restart(std::int64_t frame) {
  // Cancelled before the source moves, so that a block from the old place does not enter the new
  // queue.
  decoding_.Cancel();
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->source) shared_->source->Seek(frame);
  }
  queue_.clear();
  sourceEnded_ = false;
  start_ = frame;
  written_ = 0;
  played_ = 0;
  padded_ = 0;
}

void TSoundPlayer::DecodeMore() {
  // At 44100 frames a second a block is 4410 frames, and decoding waits while five blocks, 22050
  // frames, are queued; the 1 keeps rates below 10 from giving empty blocks, which would pass for
  // the end.
  const std::size_t block = static_cast<std::size_t>(std::max(1, format_.rate / kBlocksASecond));
  const auto channels = static_cast<std::size_t>(format_.channels);
  if (decoding_.Busy() || sourceEnded_ || queue_.size() >= kQueuedBlocks * block * channels) {
    return;
  }
  decoding_.Start([this, shared = shared_, block, channels](std::stop_token stop) {
    std::vector<std::int16_t> samples(block * channels);
    std::string problem;
    {
      std::lock_guard lock(shared->mutex);
      // Asked under the lock: Restart may have cancelled this task and moved the source while it
      // waited, and a read now would skip a block at the new place.
      if (stop.stop_requested() || !shared->source) return TBackgroundTask::Finish{};
      samples.resize(shared->source->Read(samples.data(), block) * channels);
      if (samples.empty()) problem = shared->source->problem();
    }
    return TBackgroundTask::Finish{[this, samples = std::move(samples), problem]() mutable {
      Arrived(std::move(samples), std::move(problem));
    }};
  });
}

void TSoundPlayer::Arrived(std::vector<std::int16_t> samples, std::string problem) {
  if (samples.empty()) {
    sourceEnded_ = true;
    if (!problem.empty()) problem_ = problem;
  }
  queue_.insert(queue_.end(), samples.begin(), samples.end());
  if (state_ == State::kPlaying) Pump();
}

void TSoundPlayer::WriteQueued() {
  const auto channels = static_cast<std::size_t>(format_.channels);
  std::size_t frames = std::min(output_->Room(), queue_.size() / channels);
  if (frames == 0) return;
  std::vector<std::int16_t> samples(queue_.begin(), queue_.begin() + frames * channels);
  queue_.erase(queue_.begin(), queue_.begin() + frames * channels);
  if (volume_ < 1.0) {
    // Scaled only on the way out, so queued sound follows a new volume; at 0.5 a sample of 1001
    // becomes 501.
    for (auto& s : samples) s = static_cast<std::int16_t>(std::lround(s * volume_));
  }
  output_->Write(samples.data(), frames);
  written_ += static_cast<std::int64_t>(frames);
}

// After the last sound, silence: a device may hold back the end of what it was given until
// more comes.
void TSoundPlayer::WriteSilence() {
  const std::int64_t most = format_.rate / 2;
  // Half a second in all, 22050 frames at 44100; counted in padded_, not written_, so silence does
  // not add to the position.
  const auto frames = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(output_->Room()), most - padded_));
  if (frames == 0) return;
  const std::vector<std::int16_t> silence(frames * static_cast<std::size_t>(format_.channels));
  output_->Write(silence.data(), frames);
  padded_ += static_cast<std::int64_t>(frames);
}

void TSoundPlayer::Pump() {
  if (state_ != State::kPlaying) return;
  WriteQueued();
  DecodeMore();
  if (sourceEnded_ && queue_.empty()) WriteSilence();
  // The output may count the silence too, so the count is held to written_, and it does not run
  // backwards.
  played_ = std::clamp(output_->Played(), played_, written_);
  if (sourceEnded_ && queue_.empty() && played_ >= written_) {
    // Heard to the end: stopped, back at the start.
    timer_.Stop();
    output_.reset();
    Restart(0);
    state_ = State::kStopped;
  }
  Changed();
}

void TSoundPlayer::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace tamwick
