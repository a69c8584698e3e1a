// The sound output on Qt Multimedia: a QAudioSink on the default output device, fed in push
// mode.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include "components/sound_output.h"

namespace tamwick {
namespace {

class QtSoundOutput : public SoundOutput {
 public:
  QtSoundOutput(const QAudioDevice& device, const QAudioFormat& format)
      : device_(device), format_(format) {
    Start();
  }

  bool Failed() const { return io_ == nullptr || sink_->error() != QAudio::NoError; }

  std::size_t Room() override {
    return static_cast<std::size_t>(std::max<qsizetype>(sink_->bytesFree(), 0)) /
           static_cast<std::size_t>(format_.bytesPerFrame());
  }

  void Write(const std::int16_t* samples, std::size_t frames) override {
    io_->write(reinterpret_cast<const char*>(samples),
               static_cast<qint64>(frames) * format_.bytesPerFrame());
  }

  std::int64_t Played() override {
    return sink_->processedUSecs() * format_.sampleRate() / 1'000'000;
  }

  void Pause() override { sink_->suspend(); }
  void Resume() override { sink_->resume(); }

  // A sink of its own again: its count of what was heard starts from nothing.
  void Reset() override {
    sink_->stop();
    Start();
  }

 private:
  void Start() {
    sink_ = std::make_unique<QAudioSink>(device_, format_);
    // A quarter of a second waits in the device: a seek or a pause is heard soon.
    sink_->setBufferSize(format_.bytesForDuration(250'000));
    io_ = sink_->start();
  }

  QAudioDevice device_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* io_ = nullptr;
};

}  // namespace

std::unique_ptr<SoundOutput> OpenSoundOutput(const SoundFormat& format, std::string& problem) {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    problem = "no sound device";
    return nullptr;
  }
  QAudioFormat qformat;
  qformat.setSampleRate(format.rate);
  qformat.setChannelCount(format.channels);
  qformat.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(qformat)) {
    problem = "the sound device does not play " + std::to_string(format.rate) + " Hz " +
              (format.channels == 1 ? "mono" : "stereo");
    return nullptr;
  }
  auto output = std::make_unique<QtSoundOutput>(device, qformat);
  if (output->Failed()) {
    problem = "the sound device could not be opened";
    return nullptr;
  }
  return output;
}

}  // namespace tamwick
