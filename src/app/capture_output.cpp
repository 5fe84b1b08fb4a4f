/*
 * Turns the name of a capture into a place for its bytes. For y4m the video goes straight into a
 * file and the sound is left to the audio device; for mp4 both go to an ffmpeg child over two
 * pipes. OpenCaptureOutput picks between them and returns an output only once its file or child
 * has opened. After that come Video and Audio calls in the order of the ticks, then one Finish.
 * Failures come back as false, with the reason kept in error_.
 */
#include "app/capture_output.h"

#include <fstream>
#include <string>

#include "gfx/frame.h"
#include "platform/child_process.h"
#include "base/audio_format.h"

namespace quelm {
namespace {

class Y4mFileOutput final : public CaptureOutput {
 public:
  explicit Y4mFileOutput(std::filesystem::path path) : path_(std::move(path)) {}

  bool Open() {
    file_.open(path_, std::ios::binary | std::ios::trunc);
    if (!file_) error_ = "cannot write " + path_.string();
    return static_cast<bool>(file_);
  }
  bool Video(std::span<const std::uint8_t> bytes) override {
    file_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file_) error_ = "cannot write " + path_.string();
    return static_cast<bool>(file_);
  }
  // True although nothing is stored: CaptureWriter takes a false from here as a failed capture and
  // drops the remaining ticks.
  bool Audio(std::span<const std::uint8_t>) override { return true; }
  std::filesystem::path WavPath() const override { return WavPathBeside(path_); }
  // Closing flushes what the stream still buffers, so a full disk may show only here. A write that
  // failed earlier leaves the stream in its failed state and makes this false too.
  bool Finish() override {
    file_.close();
    if (!file_) error_ = "cannot write " + path_.string();
    return static_cast<bool>(file_);
  }

 private:
  std::filesystem::path path_;
  std::ofstream file_;
};

// Frames may run a few ahead of what ffmpeg has read, and sound as much as
// it likes, so that ffmpeg never waits for sound behind a frame we are still
// pushing into a full pipe.
constexpr std::size_t kVideoAhead = 3 * kFrameWidth * kFrameHeight * 3;
// 8 MiB, about 47 seconds of sound at 176,400 bytes a second (44,100 frames of four bytes).
constexpr std::size_t kAudioAhead = 8 << 20;

class FfmpegOutput final : public CaptureOutput {
 public:
  explicit FfmpegOutput(std::string path) : path_(std::move(path)) {}

  bool Start(const std::string& program) {
    // 3 and 4 are the descriptors ffmpeg reads as pipe:3 and pipe:4 in FfmpegArguments. Send names
    // a pipe by its place in this array, so video must stay first and sound second.
    const platform::ChildProcess::PipeSetup pipes[] = {{3, kVideoAhead}, {4, kAudioAhead}};
    std::vector<std::string> args = FfmpegArguments(path_);
    child_ = platform::ChildProcess::Spawn(program, args, pipes, error_);
    return child_ != nullptr;
  }
  bool Video(std::span<const std::uint8_t> bytes) override { return Send(0, bytes); }
  bool Audio(std::span<const std::uint8_t> pcm) override { return Send(1, pcm); }
  std::filesystem::path WavPath() const override { return {}; }
  // The child is gone after the first call, so a second one returns false. An exit code of 0 is
  // not enough: a reason left by a failed Send still fails the capture, and is kept in preference
  // to the exit code.
  bool Finish() override {
    if (!child_) return false;
    const int code = child_->Finish();
    child_.reset();
    if (code != 0 && error_.empty()) error_ = "ffmpeg failed (exit code " + std::to_string(code) + ") making " + path_;
    return code == 0 && error_.empty();
  }

 private:
  bool Send(std::size_t pipe, std::span<const std::uint8_t> bytes) {
    if (child_ && child_->Send(pipe, bytes)) return true;
    if (error_.empty()) error_ = "ffmpeg stopped reading before the end of the capture";
    return false;
  }

  std::string path_;
  std::unique_ptr<platform::ChildProcess> child_;
};

}  // namespace

// Only the last extension is swapped: a.b.y4m gives a.b.wav.
std::filesystem::path WavPathBeside(const std::filesystem::path& y4m) {
  std::filesystem::path wav = y4m;
  wav.replace_extension(".wav");
  return wav;
}

// Order matters to ffmpeg: options before an -i belong to that input, those after the last -i to
// the output. -y overwrites an existing file without asking.
std::vector<std::string> FfmpegArguments(const std::string& mp4_path) {
  return {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
          // The y4m stream carries size, rate and colour range.
          "-f", "yuv4mpegpipe", "-i", "pipe:3",
          // Raw sound needs no probing; by default ffmpeg would wait at start-up
          // for a second of it, which comes only behind the frames it has not read.
          "-analyzeduration", "0", "-probesize", "32", "-f", "s16le", "-ar",
          std::to_string(kIntroAudioFormat.sample_rate), "-ac", std::to_string(kIntroAudioFormat.channels), "-i",
          "pipe:4", "-map", "0:v:0", "-map", "1:a:0", "-c:v", "libx264", "-preset", "medium", "-crf", "16", "-pix_fmt",
          "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
          "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "file:" + mp4_path};
}

std::unique_ptr<CaptureOutput> OpenCaptureOutput(const std::string& path, std::string_view path_list,
                                                 std::string& error) {
  switch (CaptureKindOf(path)) {
    case CaptureKind::kY4m: {
      auto out = std::make_unique<Y4mFileOutput>(path);
      if (!out->Open()) {
        error = out->Error();
        return nullptr;
      }
      return out;
    }
    case CaptureKind::kMp4: {
      const std::string ffmpeg = platform::FindProgram("ffmpeg", path_list);
      if (ffmpeg.empty()) {
        error =
            "capturing to .mp4 needs ffmpeg, which is not installed (apt-get install ffmpeg), "
            "or capture to .y4m and encode it elsewhere";
        return nullptr;
      }
      auto out = std::make_unique<FfmpegOutput>(path);
      if (!out->Start(ffmpeg)) {
        error = out->Error();
        return nullptr;
      }
      return out;
    }
    case CaptureKind::kUnknown:
      break;
  }
  error = "'" + path + "' must end in .y4m or .mp4";
  return nullptr;
}

}  // namespace quelm
