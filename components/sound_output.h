// Where sounds go: the system's sound output, behind a small interface that each backend fills
// (Qt Multimedia's QAudioSink, Win32's waveOut) and that tests fill with a sink of their own.
// 16-bit samples, one or two channels interleaved, written as the output has room for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tamwick {

struct SoundFormat {
  int rate = 0;      // frames a second
  int channels = 0;  // 1 or 2
};

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // The frames Write takes now without waiting.
  virtual std::size_t Room() = 0;
  virtual void Write(const std::int16_t* samples, std::size_t frames) = 0;
  // The frames heard since the output was opened or last reset: never more than were written.
  virtual std::int64_t Played() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Drops what waits to be heard; Played counts from nothing again.
  virtual void Reset() = 0;
};

using SoundOutputOpener =
    std::function<std::unique_ptr<SoundOutput>(const SoundFormat& format, std::string& problem)>;

// The system's default sound output for `format`, on the backend built; null with `problem`
// ("no sound device", or why the device refused) when there is none.
std::unique_ptr<SoundOutput> OpenSoundOutput(const SoundFormat& format, std::string& problem);

}  // namespace tamwick
