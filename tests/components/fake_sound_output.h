// A sound output for tests: a device of a fixed capacity that records what it is fed and hears
// only as much as the test says it has.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/sound_output.h"

namespace tamwick::testing {

struct FakeSoundDevice {
  SoundFormat format;  // what it was last opened for
  int opened = 0;      // times opened
  bool open = false;
  bool paused = false;
  int resets = 0;
  std::vector<std::int16_t> fed;  // every sample written since it was opened or reset
  std::int64_t heard = 0;         // what the test says has been heard since then
  std::size_t capacity = 4410;    // frames the device holds that are not yet heard
};

class FakeSoundOutput : public SoundOutput {
 public:
  explicit FakeSoundOutput(std::shared_ptr<FakeSoundDevice> device) : device_(std::move(device)) {
    device_->open = true;
    device_->paused = false;
    device_->fed.clear();
    device_->heard = 0;
    ++device_->opened;
  }
  ~FakeSoundOutput() override { device_->open = false; }

  std::size_t Room() override {
    const std::int64_t waiting = Fed() - Played();
    return device_->capacity - static_cast<std::size_t>(waiting);
  }
  void Write(const std::int16_t* samples, std::size_t frames) override {
    device_->fed.insert(device_->fed.end(), samples,
                        samples + frames * static_cast<std::size_t>(device_->format.channels));
  }
  std::int64_t Played() override { return std::min(device_->heard, Fed()); }
  void Pause() override { device_->paused = true; }
  void Resume() override { device_->paused = false; }
  void Reset() override {
    device_->fed.clear();
    device_->heard = 0;
    ++device_->resets;
  }

  // An opener of outputs onto `device`.
  static SoundOutputOpener OpenerOf(std::shared_ptr<FakeSoundDevice> device) {
    return [device](const SoundFormat& format, std::string&) -> std::unique_ptr<SoundOutput> {
      device->format = format;
      return std::make_unique<FakeSoundOutput>(device);
    };
  }

 private:
  std::int64_t Fed() const {
    return static_cast<std::int64_t>(device_->fed.size()) / device_->format.channels;
  }

  std::shared_ptr<FakeSoundDevice> device_;
};

}  // namespace tamwick::testing
