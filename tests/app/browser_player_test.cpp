// The player in the archive browser's preview, on whichever backend is built, playing into a test
// sink: its controls drive the output and show the position; a new selection stops it; with no
// sound device it says so and the rest works.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/browser_form.h"
#include "app/tamwick_main.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/app/program_windows.h"
#include "tests/components/driver.h"
#include "tests/components/fake_sound_output.h"
#include "tests/support/sample_sounds.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

using testing::FakeSoundDevice;
using testing::FakeSoundOutput;
using testing::U16;
using State = TSoundPlayer::State;

constexpr int kRate = 8000;

// Three seconds of 16-bit stereo at 8000 Hz.
std::string ThreeSeconds() {
  std::string data;
  for (int frame = 0; frame < 3 * kRate; ++frame)
    data += testing::Le16(frame % 1000) + testing::Le16(-(frame % 1000));
  return testing::WaveFile({.channels = 2, .rate = kRate, .blockAlign = 4, .bits = 16}, data);
}

class BrowserPlayer : public ::testing::Test {
 protected:
  BrowserPlayer() {
    testing::ShowProgramWindows(main, progress, question);
  }
  ~BrowserPlayer() override {
    testing::HideProgramWindows(main);
  }

  // A browser on a sound and a text, its player playing through `opener`.
  TBrowserForm& Open(SoundOutputOpener opener) {
    testing::ArchivePlan plan;
    plan.entries = {{U16("beep.wav"), ThreeSeconds()}, {U16("readme.txt"), "hello"}};
    const std::string archive = dir / "Sounds.rwd";
    testing::WriteFile(archive, testing::BuildArchive(plan));
    TBrowserForm* browser = main.OpenBrowser(archive);
    if (browser == nullptr) throw std::runtime_error("no browser");
    browser->Player().UseOutput(std::move(opener));
    driver::ShowAndWait(*browser);
    return *browser;
  }
  static bool NoteIs(TBrowserForm& browser, const std::string& note) {
    return driver::RunUntil([&] { return driver::ShownText(*browser.PreviewNote) == note; });
  }
  static bool TimeIs(TBrowserForm& browser, const std::string& time) {
    return driver::RunUntil([&] { return driver::ShownText(*browser.Player().SoundTime) == time; });
  }

  testing::TempDir dir;
  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
};

TEST_F(BrowserPlayer, ItsControlsDriveTheOutputAndShowThePosition) {
  auto device = std::make_shared<FakeSoundDevice>();
  TBrowserForm& browser = Open(FakeSoundOutput::OpenerOf(device));
  tamwick::BrowserPlayer& player = browser.Player();
  EXPECT_FALSE(player.Play->Visible());

  driver::ClickRow(browser.Entries, 0);
  ASSERT_TRUE(NoteIs(browser, "Sound, PCM 16-bit, 8000 Hz, stereo"));
  EXPECT_TRUE(player.Play->Visible());
  EXPECT_FALSE(browser.Preview->Visible());
  EXPECT_TRUE(TimeIs(browser, "0:00 / 0:03"));

  // Space on the list plays; the device is fed the sound as it is stored.
  driver::Press(driver::Key::kSpace);
  ASSERT_EQ(player.Player()->state(), State::kPlaying);
  EXPECT_EQ(player.Play->Caption(), "Pause");
  ASSERT_TRUE(driver::RunUntil([&] { return device->fed.size() >= 200; }));
  EXPECT_EQ(device->format.rate, kRate);
  EXPECT_EQ(device->fed[2 * 123], 123);
  EXPECT_EQ(device->fed[2 * 123 + 1], -123);
  device->heard = kRate;
  EXPECT_TRUE(TimeIs(browser, "0:01 / 0:03"));
  EXPECT_EQ(player.Seek->Position(), 10);  // tenths of a second

  // Space again pauses.
  driver::Press(driver::Key::kSpace);
  EXPECT_EQ(player.Player()->state(), State::kPaused);
  EXPECT_TRUE(device->paused);
  EXPECT_EQ(player.Play->Caption(), "Play");

  // The seek slider moves a second an arrow key; the volume slider goes down to silence.
  driver::Focus(player.Seek);
  driver::Press(driver::Key::kRight);
  EXPECT_EQ(player.Player()->position(), 2 * kRate);
  EXPECT_TRUE(TimeIs(browser, "0:02 / 0:03"));
  driver::Focus(player.Volume);
  driver::Press(driver::Key::kHome);
  EXPECT_EQ(player.Player()->volume(), 0.0);
  driver::Press(driver::Key::kSpace);  // the player's own control has the focus
  ASSERT_EQ(player.Player()->state(), State::kPlaying);
  const std::size_t before = device->fed.size();
  device->heard = 0;
  ASSERT_TRUE(driver::RunUntil([&] { return device->fed.size() > before + 200; }));
  EXPECT_EQ(device->fed[before + 100], 0);

  // Stop goes back to the start and lets the device go.
  driver::Click(player.SoundStop);
  EXPECT_EQ(player.Player()->state(), State::kStopped);
  EXPECT_FALSE(device->open);
  EXPECT_TRUE(TimeIs(browser, "0:00 / 0:03"));

  // Another file chosen stops the sound and shows that file.
  driver::Click(player.Play);
  ASSERT_TRUE(device->open);
  driver::ClickRow(browser.Entries, 1);
  EXPECT_FALSE(device->open);
  EXPECT_FALSE(player.Play->Visible());
  EXPECT_EQ(driver::ShownText(browser.Preview), "hello");

  // So does closing the browser.
  driver::ClickRow(browser.Entries, 0);
  ASSERT_TRUE(NoteIs(browser, "Sound, PCM 16-bit, 8000 Hz, stereo"));
  driver::Click(player.Play);
  ASSERT_TRUE(device->open);
  browser.Close();
  EXPECT_TRUE(driver::RunUntil([&] { return !device->open; }));
}

TEST_F(BrowserPlayer, WithoutASoundDeviceItSaysSoAndTheRestWorks) {
  TBrowserForm& browser = Open([](const SoundFormat&, std::string& problem) {
    problem = "no sound device";
    return std::unique_ptr<SoundOutput>();
  });
  driver::ClickRow(browser.Entries, 0);
  ASSERT_TRUE(NoteIs(browser, "Sound, PCM 16-bit, 8000 Hz, stereo"));
  driver::Click(browser.Player().Play);
  EXPECT_TRUE(NoteIs(browser, "Sound, PCM 16-bit, 8000 Hz, stereo; no sound device"));
  driver::ClickRow(browser.Entries, 1);
  EXPECT_EQ(driver::ShownText(browser.Preview), "hello");
}

// A file that begins as a sound but is none is shown in its bytes, with the reason.
TEST_F(BrowserPlayer, AFileThatIsNoSoundShowsItsBytes) {
  testing::ArchivePlan plan;
  plan.entries = {{U16("odd.wav"), std::string("RIFF\x04\0\0\0WAVEjunk", 16)}};
  const std::string archive = dir / "Odd.rwd";
  testing::WriteFile(archive, testing::BuildArchive(plan));
  TBrowserForm* browser = main.OpenBrowser(archive);
  ASSERT_NE(browser, nullptr);
  driver::ShowAndWait(*browser);
  driver::ClickRow(browser->Entries, 0);
  EXPECT_TRUE(driver::RunUntil([&] {
    return driver::ShownText(*browser->PreviewNote).find("a sound that cannot be played: ") !=
           std::string::npos;
  })) << driver::ShownText(*browser->PreviewNote);
  EXPECT_TRUE(browser->Preview->Visible());
  EXPECT_FALSE(browser->Player().Play->Visible());
  EXPECT_EQ(driver::ShownText(browser->Preview).substr(9, 12), " 52 49 46 46");
}

}  // namespace
}  // namespace tamwick
