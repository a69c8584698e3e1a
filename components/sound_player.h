// Plays one sound at a time through the system's sound output (components/sound_output.h):
// Play and Pause, Stop, a seek, its position and length, a volume. The samples are decoded off the
// GUI thread a block ahead at a time (TBackgroundTask) and written as the output has room, on a
// timer while playing; with no sound device the player says so and goes on answering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "components/background_task.h"
#include "components/sound_output.h"
#include "components/types.h"
#include "components/views.h"

namespace tamwick {

// What the player reads: a decoder seen from here. Used from one thread at a time.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual SoundFormat format() const = 0;
  virtual std::int64_t length() const = 0;  // frames
  // Up to `frames` frames from the position on; 0 at the end.
  virtual std::size_t Read(std::int16_t* samples, std::size_t frames) = 0;
  virtual bool Seek(std::int64_t frame) = 0;
  // Why it ended before its length ("" for no reason given).
  virtual std::string problem() const = 0;
};

// A SoundSource over any decoder with rate(), channels(), length(), Read, Seek and problem().
template <class Decoder>
class DecoderSource : public SoundSource {
 public:
  explicit DecoderSource(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}
  SoundFormat format() const override { return {decoder_->rate(), decoder_->channels()}; }
  std::int64_t length() const override { return decoder_->length(); }
  std::size_t Read(std::int16_t* samples, std::size_t frames) override {
    return decoder_->Read(samples, frames);
  }
  bool Seek(std::int64_t frame) override { return decoder_->Seek(frame); }
  std::string problem() const override { return decoder_->problem(); }

 private:
  std::unique_ptr<Decoder> decoder_;
};

class TSoundPlayer : public TObject {
 public:
  enum class State { kEmpty, kStopped, kPlaying, kPaused, kNoDevice };

  explicit TSoundPlayer(SoundOutputOpener opener = OpenSoundOutput);
  ~TSoundPlayer() override;
  TSoundPlayer(const TSoundPlayer&) = delete;
  TSoundPlayer& operator=(const TSoundPlayer&) = delete;

  // Takes `source` in place of what was loaded, stopped at its start.
  void Load(std::unique_ptr<SoundSource> source);
  // Stops and lets go of the sound: nothing loaded.
  void Unload();

  void Play();  // from the position; opens the output, or says there is none
  void Pause();
  void TogglePlay();  // Play when paused or stopped, Pause when playing
  void Stop();        // back to the start; the output is closed
  void Seek(std::int64_t frame);
  void SetVolume(double volume);  // 0 (silent) to 1 (as decoded)

  State state() const { return state_; }
  std::int64_t position() const;  // frames heard
  std::int64_t length() const { return length_; }
  SoundFormat format() const { return format_; }
  double volume() const { return volume_; }
  // "no sound device" (or why the device refused) when it had none; else why the sound ended
  // early ("cut short"), once met; "" while nothing is wrong.
  const std::string& problem() const { return problem_; }

  // Writes what is decoded into the output as far as it has room, asks for more decoding, and
  // notes the end. The player's timer calls it while playing; tests may call it too.
  void Pump();

  // After each change of state or position.
  TNotifyEvent OnChange;

 private:
  struct Shared {
    std::mutex mutex;  // held while the source reads or seeks
    std::unique_ptr<SoundSource> source;
  };

  void DecodeMore();
  void Arrived(std::vector<std::int16_t> samples, std::string problem);
  void WriteQueued();
  void WriteSilence();
  void Restart(std::int64_t frame);
  void Changed();

  SoundOutputOpener opener_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  SoundFormat format_;
  std::int64_t length_ = 0;
  State state_ = State::kEmpty;
  std::string problem_;
  double volume_ = 1.0;
  std::unique_ptr<SoundOutput> output_;
  std::deque<std::int16_t> queue_;  // decoded, not yet written
  bool sourceEnded_ = false;
  std::int64_t start_ = 0;    // the frame the output began from
  std::int64_t written_ = 0;  // frames written since then, the silence after the end left out
  std::int64_t padded_ = 0;   // frames of that silence
  std::int64_t played_ = 0;   // of those, heard
  TTimer timer_;
  TBackgroundTask decoding_;  // last: its threads end before the rest goes
};

}  // namespace tamwick
