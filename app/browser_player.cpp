/*
 * Decides whether an archive entry is a sound, decodes it in the background and ties the player to
 * its on-screen controls. Offer checks the entry, reads its bytes and starts the opening task,
 * whose finishing step calls Opened with either a ready source or a reason. Opened builds the
 * player and sets the slider range, and from then on each change the player reports passes through
 * Changed, which refreshes the controls. Clear cancels a pending opening and drops the player, so
 * handlers test player_ before using it.
 */
#include "app/browser_player.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "browser/sound_decoder.h"

namespace tamwick {
namespace {

// The seek slider moves in tenths of a second; the volume in hundredths.
constexpr int kSeekUnitsASecond = 10;
constexpr int kVolumeSteps = 100;

// "0:03", "12:40", "1:02:03".
std::string Clock(std::int64_t frames, int rate) {
  // Whole seconds, rounded down: 441000 frames at 44100 Hz give 10, shown as "0:10". A rate of
  // zero gives "0:00" instead of a division by zero.
  const std::int64_t seconds = rate > 0 ? frames / rate : 0;
  char text[32];
  if (seconds >= 3600) {
    // For 3723 seconds the parts are 3723 / 3600 = 1, 3723 / 60 % 60 = 2 and 3723 % 60 = 3, so
    // "1:02:03".
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

// The bytes of a stored sound with the decoder that reads them.
class HeldSound : public SoundSource {
 public:
  explicit HeldSound(std::string bytes)
      : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}
  // Opens the decoder over the bytes; the reason when they are refused.
  std::string Open() {
    // The decoder is opened on the shared string itself, not on a copy, so bytes_ must live as
    // long as decoder_. Until this has succeeded decoder_ is null, and the other methods, which
    // use it unchecked, must not be called.
    browser::OpenedSound opened = browser::OpenSound(*bytes_);
    decoder_ = std::move(opened.decoder);
    return decoder_ ? std::string() : opened.problem;
  }
  const browser::SoundDecoder& decoder() const { return *decoder_; }

  SoundFormat format() const override { return {decoder_->rate(), decoder_->channels()}; }
  std::int64_t length() const override { return decoder_->length(); }
  std::size_t Read(std::int16_t* samples, std::size_t frames) override {
    return decoder_->Read(samples, frames);
  }
  bool Seek(std::int64_t frame) override { return decoder_->Seek(frame); }
  std::string problem() const override { return decoder_->problem(); }

 private:
  // Where they are stays put when the sound is moved: the decoder reads them there.
  std::shared_ptr<const std::string> bytes_;
  // Declared after bytes_, so it is destroyed first and never outlives the bytes it reads.
  std::unique_ptr<browser::SoundDecoder> decoder_;
};

std::string Describe(const browser::SoundDecoder& decoder) {
  return "Sound, " + decoder.format() + ", " + std::to_string(decoder.rate()) + " Hz, " +
         (decoder.channels() == 1 ? "mono" : "stereo");
}

}  // namespace

BrowserPlayer::BrowserPlayer(TForm& form)
    : Play(form.Control<TButton>("Play")),
      SoundStop(form.Control<TButton>("SoundStop")),
      Seek(form.Control<TTrackBar>("Seek")),
      SoundTime(form.Control<TLabel>("SoundTime")),
      VolumeLabel(form.Control<TLabel>("VolumeLabel")),
      Volume(form.Control<TTrackBar>("Volume")) {
  Play->OnClick = [this](TObject*) { TogglePlay(); };
  SoundStop->OnClick = [this](TObject*) {
    if (player_) player_->Stop();
  };
  Seek->SetSteps(kSeekUnitsASecond, 5 * kSeekUnitsASecond);
  Seek->OnChange = [this](TObject*) {
    // Widened to 64 bits before multiplying, as position times rate can pass the range of int in a
    // long sound. Position 25 at 44100 Hz is frame 25 * 44100 / 10 = 110250.
    if (player_)
      player_->Seek(std::int64_t{Seek->Position()} * player_->format().rate / kSeekUnitsASecond);
  };
  Volume->SetRange(0, kVolumeSteps);
  Volume->SetSteps(5, 20);
  Volume->SetPosition(kVolumeSteps);
  Volume->OnChange = [this](TObject*) {
    if (player_) player_->SetVolume(double(Volume->Position()) / kVolumeSteps);
  };
  ShowControls(false);
}

void BrowserPlayer::ShowControls(bool shown) {
  for (TControl* control :
       std::initializer_list<TControl*>{Play, SoundStop, Seek, SoundTime, VolumeLabel, Volume})
    control->SetVisible(shown);
}

bool BrowserPlayer::Holds(const TControl* control) const {
  // The two labels are left out: only the controls a user can operate count here.
  for (const TControl* mine : std::initializer_list<const TControl*>{Play, SoundStop, Seek, Volume})
    if (control == mine) return true;
  return false;
}

bool BrowserPlayer::Offer(const browser::ArchiveIndex& index, browser::EntryId id,
                          std::string& refused) {
  // Comes before every check, so even an entry that is turned down ends the previous sound and
  // hides its controls.
  Clear();
  if (index.Status(id) == browser::EntryStatus::kFolder) return false;
  // The first 16 bytes are enough to rule out other files before the whole entry is read.
  if (!browser::LooksLikeSound(index.ReadBytes(id, 0, 16))) return false;
  const HeldBytes held = index.Held(id);
  // Checked before the full read, so an oversized entry is never loaded. The shift by 20 turns the
  // byte limit into 64 for the message.
  if (held.held > kMostSoundBytes) {
    refused =
        "a sound larger than " + std::to_string(kMostSoundBytes >> 20) + " MiB, not played here";
    return false;
  }
  SystemError error = 0;
  auto sound = std::make_shared<HeldSound>(
      index.ReadBytes(id, 0, static_cast<std::size_t>(held.held), &error));
  if (error != 0) return false;  // the preview tells of the failed read
  ShowControls(true);
  // The controls show at once but stay disabled until Opened has a player for them to act on.
  Play->SetEnabled(false);
  SoundStop->SetEnabled(false);
  Seek->SetEnabled(false);
  SoundTime->SetCaption("");
  // Both lambdas share ownership of the sound, which keeps it alive from the opening to the
  // finishing step. The description is made while the decoder is still in place, since the
  // finishing step moves it out.
  opening_.Start([this, sound](std::stop_token) -> TBackgroundTask::Finish {
    const std::string problem = sound->Open();
    const std::string description = problem.empty() ? Describe(sound->decoder()) : "";
    return [this, sound, problem, description] {
      Opened(problem.empty() ? std::make_unique<HeldSound>(std::move(*sound)) : nullptr,
             description, problem);
    };
  });
  return true;
}

void BrowserPlayer::Opened(std::unique_ptr<SoundSource> source, const std::string& description,
                           const std::string& problem) {
  if (!source) {
    ShowControls(false);
    if (OnOpened) OnOpened(false, "a sound that cannot be played: " + problem);
    return;
  }
  description_ = description;
  player_ = std::make_unique<TSoundPlayer>(opener_);
  player_->OnChange = [this](TObject*) { Changed(); };
  player_->Load(std::move(source));
  // The slider keeps its position from one sound to the next, so a new player has to be given the
  // volume already set.
  player_->SetVolume(double(Volume->Position()) / kVolumeSteps);
  const SoundFormat format = player_->format();
  // The length in tenths of a second: 132300 frames at 44100 Hz give a range of 0 to 30. The rate
  // is raised to at least 1 so that the division is always defined.
  Seek->SetRange(
      0, static_cast<int>(player_->length() * kSeekUnitsASecond / std::max(format.rate, 1)));
  for (TControl* control : std::initializer_list<TControl*>{Play, SoundStop, Seek})
    control->SetEnabled(true);
  Changed();
  if (OnOpened) OnOpened(true, description_);
}

void BrowserPlayer::Clear() {
  opening_.Cancel();
  player_.reset();
  description_.clear();
  told_.clear();
  ShowControls(false);
}

void BrowserPlayer::TogglePlay() {
  if (player_) player_->TogglePlay();
}

// The controls follow the player: its state, where it is, and what went wrong.
void BrowserPlayer::Changed() {
  // Needs a player: it is called from Opened once player_ is set, and by that player's own
  // OnChange.
  const TSoundPlayer& player = *player_;
  const int rate = player.format().rate;
  Play->SetCaption(player.state() == TSoundPlayer::State::kPlaying ? "Pause" : "Play");
  SoundTime->SetCaption(Clock(player.position(), rate) + " / " + Clock(player.length(), rate));
  Seek->SetPosition(static_cast<int>(player.position() * kSeekUnitsASecond / std::max(rate, 1)));
  // The player reports far more than problems, so the note is sent only when the problem text
  // differs from the last one told. When a problem goes away, the plain description is sent again.
  if (player.problem() != told_) {
    told_ = player.problem();
    if (OnNote) OnNote(told_.empty() ? description_ : description_ + "; " + told_);
  }
}

}  // namespace tamwick
