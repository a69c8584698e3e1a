// The sound player's controls on a test sink, and the system's own sound output playing WAV and
// Ogg Vorbis (or saying that there is no device), on whichever backend is built.
#include "components/sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser/sound_decoder.h"
#include "tests/components/driver.h"
#include "tests/components/fake_sound_output.h"
#include "tests/support/sample_sounds.h"
#include "tests/support/temp_tree.h"

namespace tamwick {
namespace {

using State = TSoundPlayer::State;
using testing::FakeSoundDevice;
using testing::FakeSoundOutput;

// Stereo frames whose left sample is the frame's number (modulo 20000) and whose right is its
// negative; `held` of them are there of `length`, the rest missing with `problem`.
class RampSource : public SoundSource {
 public:
  RampSource(std::int64_t length, std::int64_t held, std::string problem = "")
      : length_(length), held_(held), problem_(std::move(problem)) {}
  static std::int16_t Left(std::int64_t frame) { return static_cast<std::int16_t>(frame % 20000); }
  SoundFormat format() const override { return {44100, 2}; }
  std::int64_t length() const override { return length_; }
  std::size_t Read(std::int16_t* samples, std::size_t frames) override {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(frames, held_ - at_));
    for (std::size_t i = 0; i < n; ++i, ++at_) {
      samples[2 * i] = Left(at_);
      samples[2 * i + 1] = static_cast<std::int16_t>(-Left(at_));
    }
    return n;
  }
  bool Seek(std::int64_t frame) override {
    at_ = frame;
    return true;
  }
  std::string problem() const override { return at_ >= held_ ? problem_ : ""; }

 private:
  std::int64_t length_, held_, at_ = 0;
  std::string problem_;
};

// Until the device has been fed `frames` frames since it was opened or reset.
bool FedAtLeast(const FakeSoundDevice& device, std::size_t frames) {
  return driver::RunUntil([&] { return device.fed.size() >= 2 * frames; });
}

TEST(SoundPlayer, ItsControlsDriveTheOutputAndShowThePosition) {
  auto device = std::make_shared<FakeSoundDevice>();
  TSoundPlayer player(FakeSoundOutput::OpenerOf(device));
  EXPECT_EQ(player.state(), State::kEmpty);
  player.Load(std::make_unique<RampSource>(2 * 44100, 2 * 44100));
  EXPECT_EQ(player.state(), State::kStopped);
  EXPECT_EQ(player.length(), 2 * 44100);
  EXPECT_EQ(device->opened, 0);  // the device is opened to play, not before

  player.Play();
  EXPECT_EQ(player.state(), State::kPlaying);
  ASSERT_TRUE(FedAtLeast(*device, device->capacity));
  EXPECT_EQ(device->format.rate, 44100);
  EXPECT_EQ(device->format.channels, 2);
  EXPECT_EQ(device->fed.size(), 2 * device->capacity);  // no more than it holds
  for (std::size_t i = 0; i < device->capacity; i += 997) {
    EXPECT_EQ(device->fed[2 * i], RampSource::Left(static_cast<std::int64_t>(i)));
    EXPECT_EQ(device->fed[2 * i + 1], -RampSource::Left(static_cast<std::int64_t>(i)));
  }
  device->heard = 1000;
  player.Pump();
  EXPECT_EQ(player.position(), 1000);

  player.TogglePlay();
  EXPECT_EQ(player.state(), State::kPaused);
  EXPECT_TRUE(device->paused);
  device->heard = 1500;  // what a device may still let out as it pauses
  player.Pump();
  EXPECT_EQ(player.position(), 1000);
  player.TogglePlay();
  EXPECT_EQ(player.state(), State::kPlaying);
  EXPECT_FALSE(device->paused);

  player.Seek(44100);
  EXPECT_EQ(device->resets, 1);
  EXPECT_EQ(player.position(), 44100);
  ASSERT_TRUE(FedAtLeast(*device, 10));
  EXPECT_EQ(device->fed[0], RampSource::Left(44100));
  device->heard = 10;
  player.Pump();
  EXPECT_EQ(player.position(), 44110);

  player.SetVolume(0.5);
  player.Seek(3000);
  ASSERT_TRUE(FedAtLeast(*device, 10));
  EXPECT_EQ(device->fed[0], RampSource::Left(3000) / 2);
  EXPECT_EQ(device->fed[1], -RampSource::Left(3000) / 2);

  player.Stop();
  EXPECT_EQ(player.state(), State::kStopped);
  EXPECT_EQ(player.position(), 0);
  EXPECT_FALSE(device->open);
  EXPECT_EQ(player.problem(), "");
}

TEST(SoundPlayer, StopsAtTheEndAndSaysWhenTheSoundWasCutShort) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut short" : "whole");
    auto device = std::make_shared<FakeSoundDevice>();
    TSoundPlayer player(FakeSoundOutput::OpenerOf(device));
    const std::int64_t held = cut ? 30000 : 50000;
    player.Load(std::make_unique<RampSource>(50000, held, cut ? "cut short" : ""));
    player.Play();
    // The device hears everything as soon as it is fed.
    ASSERT_TRUE(driver::RunUntil([&] {
      device->heard = static_cast<std::int64_t>(device->fed.size()) / 2;
      return player.state() == State::kStopped;
    }));
    // Every frame, then silence (which lets a device play out what it holds).
    const auto frames = static_cast<std::size_t>(held);
    ASSERT_GE(device->fed.size(), 2 * frames);
    EXPECT_EQ(device->fed[2 * frames - 1], -RampSource::Left(held - 1));
    EXPECT_EQ(std::count(device->fed.begin() + 2 * frames, device->fed.end(), 0),
              device->fed.end() - device->fed.begin() - 2 * held);
    EXPECT_EQ(player.position(), 0);
    EXPECT_FALSE(device->open);
    EXPECT_EQ(player.problem(), cut ? "cut short" : "");
  }
}

TEST(SoundPlayer, SaysWhenThereIsNoSoundDeviceAndGoesOnAnswering) {
  auto device = std::make_shared<FakeSoundDevice>();
  bool present = false;
  TSoundPlayer player([&](const SoundFormat& format, std::string& problem) {
    if (!present) {
      problem = "no sound device";
      return std::unique_ptr<SoundOutput>();
    }
    return FakeSoundOutput::OpenerOf(device)(format, problem);
  });
  player.Load(std::make_unique<RampSource>(44100, 44100));
  player.Play();
  EXPECT_EQ(player.state(), State::kNoDevice);
  EXPECT_EQ(player.problem(), "no sound device");
  player.Seek(500);
  EXPECT_EQ(player.position(), 500);
  player.Pause();
  player.Stop();
  EXPECT_EQ(player.state(), State::kNoDevice);
  EXPECT_EQ(player.position(), 0);

  present = true;  // a device plugged in meanwhile
  player.TogglePlay();
  EXPECT_EQ(player.state(), State::kPlaying);
  EXPECT_EQ(player.problem(), "");
  ASSERT_TRUE(FedAtLeast(*device, 10));
  player.Unload();
  EXPECT_EQ(player.state(), State::kEmpty);
  EXPECT_FALSE(device->open);
}

// A short sound: a fifth of a second of a tone, as a WAV and, when oggenc is there (not looked for
// on Windows), as Ogg.
std::vector<std::pair<std::string, std::string>> ShortSounds(const std::filesystem::path& folder) {
  std::string pcm;
  for (int i = 0; i < 22050 / 5; ++i) {
    const int value = i % 50 < 25 ? 3000 : -3000;
    pcm += testing::Le16(value) + testing::Le16(value);
  }
  const std::string wave = testing::WaveFile({1, 2, 22050, 4, 16}, pcm);
  std::vector<std::pair<std::string, std::string>> sounds = {{"WAV", wave}};
#ifndef _WIN32
  std::ofstream(folder / "short.wav", std::ios::binary) << wave;
  const std::string command = "oggenc -Q -o '" + (folder / "short.ogg").string() + "' '" +
                              (folder / "short.wav").string() + "'";
  if (std::system(command.c_str()) == 0) {
    std::ifstream ogg(folder / "short.ogg", std::ios::binary);
    sounds.emplace_back("Ogg", std::string(std::istreambuf_iterator<char>(ogg), {}));
  }
#else
  (void)folder;
#endif
  return sounds;
}

// TAMWICK_EXPECT_SOUND says what the run has set up: "device" (a null sink,
// tests/components/run-with-null-sound-sink), "none" (no server to reach); unset, either will do.
TEST(SoundOutput, PlaysAShortWavAndOggOrSaysThereIsNoSoundDevice) {
  const char* expected = std::getenv("TAMWICK_EXPECT_SOUND");
  const std::string expect = expected != nullptr ? expected : "";
  std::string problem;
  const bool present = OpenSoundOutput({22050, 2}, problem) != nullptr;
  if (expect == "device") {
    ASSERT_TRUE(present) << problem;
  }
  if (expect == "none") {
    ASSERT_FALSE(present);
  }
  const testing::TempDir dir;
  for (const auto& [name, bytes] : ShortSounds(dir.path())) {
    SCOPED_TRACE(name);
    browser::OpenedSound opened = browser::OpenSound(bytes);
    ASSERT_TRUE(opened.decoder) << opened.problem;
    TSoundPlayer player;
    player.Load(std::make_unique<DecoderSource<browser::SoundDecoder>>(std::move(opened.decoder)));
    player.Play();
    if (!present) {
      EXPECT_EQ(player.state(), State::kNoDevice);
      EXPECT_EQ(player.problem(), problem);
      continue;
    }
    EXPECT_EQ(player.state(), State::kPlaying);
    bool moved = false;
    EXPECT_TRUE(driver::RunUntil(
        [&] {
          moved = moved || player.position() > 0;
          return player.state() == State::kStopped;
        },
        20000));
    EXPECT_TRUE(moved);
    EXPECT_EQ(player.problem(), "");
  }
  if (!present) {
    EXPECT_EQ(problem, "no sound device");
  }
}

}  // namespace
}  // namespace tamwick
