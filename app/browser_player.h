// The player in the browser's preview: a WAV or Ogg Vorbis file is shown with Play/Pause, Stop,
// a seek slider, its position and length and a volume. Its bytes are read from the archive as far
// as it holds them, up to a limit, and opened on a thread of their own; the sound goes to the
// system's output, or to one a test gives. The controls are rows of the browser's layout table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "browser/archive_index.h"
#include "components/background_task.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/sound_player.h"
#include "components/trackbar.h"

namespace tamwick {

// A stored sound larger than this is not played in the preview (as a picture is not decoded).
inline constexpr std::uint64_t kMostSoundBytes = std::uint64_t{64} << 20;

class BrowserPlayer {
 public:
  // The controls are `form`'s rows Play, SoundStop, Seek, SoundTime, VolumeLabel and Volume.
  explicit BrowserPlayer(TForm& form);
  BrowserPlayer(const BrowserPlayer&) = delete;
  BrowserPlayer& operator=(const BrowserPlayer&) = delete;

  TButton* Play;
  TButton* SoundStop;
  TTrackBar* Seek;
  TLabel* SoundTime;
  TLabel* VolumeLabel;
  TTrackBar* Volume;

  // Whether entry `id` is a sound to play: then its controls are shown and it is opened, and
  // OnOpened tells how that went. A sound that is not played says why in `refused`.
  bool Offer(const browser::ArchiveIndex& index, browser::EntryId id, std::string& refused);
  // Stops the sound, lets it go and hides the controls.
  void Clear();
  // Play or Pause, as the button's caption says; nothing while no sound is ready.
  void TogglePlay();
  // Whether `control` is one of the player's controls.
  bool Holds(const TControl* control) const;
  // The sound's player, once it is open.
  const TSoundPlayer* Player() const { return player_.get(); }

  // Where the sound goes: the system's output unless a test gives its own.
  void UseOutput(SoundOutputOpener opener) { opener_ = std::move(opener); }

  // The sound was opened (`playable`) or refused; `note` describes it, or says why not.
  std::function<void(bool playable, const std::string& note)> OnOpened;
  // What the preview's note says of the sound changed.
  std::function<void(const std::string& note)> OnNote;

 private:
  void Opened(std::unique_ptr<SoundSource> source, const std::string& description,
              const std::string& problem);
  void Changed();
  void ShowControls(bool shown);

  SoundOutputOpener opener_ = OpenSoundOutput;
  std::string description_;  // "Sound, PCM 16-bit, 44100 Hz, stereo"
  std::string told_;         // the player's problem last told
  std::unique_ptr<TSoundPlayer> player_;
  TBackgroundTask opening_;  // last: its thread ends before the rest goes
};

}  // namespace tamwick
