// The sound output on the Win32 API: waveOut on the default device, fed through a ring of
// buffers that the device hands back as it plays them.
#include <windows.h>

#include <mmsystem.h>  // after windows.h, whose types it uses

#include <algorithm>
#include <array>
#include <vector>

#include "components/sound_output.h"

namespace tamwick {
namespace {

// Polls the ring instead of being called back: WHDR_DONE in a header's flags means that the buffer
// is free, and both Room and Write go by it. The device keeps pointers to the headers and samples,
// so both must stay in place while queued.
class WaveOutput : public SoundOutput {
 public:
  WaveOutput(HWAVEOUT device, const SoundFormat& format)
      : device_(device),
        channels_(static_cast<std::size_t>(format.channels)),
        // Eight buffers of a twentieth of a second: less than half a second waits in the device.
        frames_(static_cast<std::size_t>(std::max(format.rate / 20, 64))) {
    for (Buffer& b : buffers_) {
      b.samples.resize(frames_ * channels_);
      b.header.lpData = reinterpret_cast<LPSTR>(b.samples.data());
      // Marked done without being prepared, so the first Write takes the buffer and Unprepare
      // passes over it.
      b.header.dwFlags = WHDR_DONE;
    }
  }

  ~WaveOutput() override {
    // The reset has to come first: a queued buffer can be neither unprepared nor freed, and the
    // device does not close while it holds one.
    waveOutReset(device_);
    for (Buffer& b : buffers_) Unprepare(b);
    waveOutClose(device_);
  }

  // Counts whole free buffers only. At 44100 Hz a buffer holds 2205 frames, so three free ones
  // give 6615.
  std::size_t Room() override {
    std::size_t room = 0;
    for (const Buffer& b : buffers_) room += (b.header.dwFlags & WHDR_DONE) != 0 ? frames_ : 0;
    return room;
  }

  // Takes no more than Room() frames; what does not fit is dropped without a report. A short write
  // still uses up a whole buffer, as 100 frames occupy one of 2205.
  void Write(const std::int16_t* samples, std::size_t frames) override {
    for (Buffer& b : buffers_) {
      if (frames == 0) return;
      if ((b.header.dwFlags & WHDR_DONE) == 0) continue;
      Unprepare(b);
      const std::size_t n = std::min(frames, frames_);
      std::copy_n(samples, n * channels_, b.samples.begin());
      b.header.dwBufferLength = static_cast<DWORD>(n * channels_ * sizeof(std::int16_t));
      // A header must have its flags cleared before it is prepared.
      b.header.dwFlags = 0;
      waveOutPrepareHeader(device_, &b.header, sizeof b.header);
      if (waveOutWrite(device_, &b.header, sizeof b.header) != MMSYSERR_NOERROR) {
        // The device never hands back a buffer it refused, so it is marked free here. The prepared
        // flag stays, for Unprepare to find later.
        b.header.dwFlags |= WHDR_DONE;
      }
      written_ += static_cast<std::int64_t>(n);
      samples += n * channels_;
      frames -= n;
    }
  }

  std::int64_t Played() override {
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    // The device may answer in another unit than the one asked for and says so in wType.
    if (waveOutGetPosition(device_, &time, sizeof time) != MMSYSERR_NOERROR ||
        time.wType != TIME_SAMPLES) {
      return 0;
    }
    return std::min<std::int64_t>(time.u.sample, written_);
  }

  void Pause() override { waveOutPause(device_); }
  void Resume() override { waveOutRestart(device_); }

  void Reset() override {
    waveOutReset(device_);  // hands every buffer back, the position to nothing
    written_ = 0;
  }

 private:
  struct Buffer {
    WAVEHDR header{};
    std::vector<std::int16_t> samples;
  };

  void Unprepare(Buffer& b) {
    if ((b.header.dwFlags & WHDR_PREPARED) != 0) {
      waveOutUnprepareHeader(device_, &b.header, sizeof b.header);
    }
  }

  HWAVEOUT device_;
  std::size_t channels_;
  std::size_t frames_;  // a buffer's
  std::array<Buffer, 8> buffers_;
  std::int64_t written_ = 0;
};

}  // namespace

std::unique_ptr<SoundOutput> OpenSoundOutput(const SoundFormat& format, std::string& problem) {
  if (waveOutGetNumDevs() == 0) {
    problem = "no sound device";
    return nullptr;
  }
  WAVEFORMATEX wave{};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = static_cast<WORD>(format.channels);
  wave.nSamplesPerSec = static_cast<DWORD>(format.rate);
  wave.wBitsPerSample = 16;
  wave.nBlockAlign = static_cast<WORD>(format.channels * 2);
  wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
  HWAVEOUT device = nullptr;
  // CALLBACK_NULL: the device reports finished buffers through their header flags alone.
  const MMRESULT result = waveOutOpen(&device, WAVE_MAPPER, &wave, 0, 0, CALLBACK_NULL);
  if (result == MMSYSERR_NODRIVER || result == MMSYSERR_BADDEVICEID) {
    problem = "no sound device";
    return nullptr;
  }
  if (result != MMSYSERR_NOERROR) {
    problem = "the sound device does not play " + std::to_string(format.rate) + " Hz " +
              (format.channels == 1 ? "mono" : "stereo");
    return nullptr;
  }
  return std::make_unique<WaveOutput>(device, format);
}

}  // namespace tamwick
