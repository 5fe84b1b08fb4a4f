#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/capture.h"
#include "app/capture_output.h"
#include "app/capture_progress.h"
#include "app/intro_loop.h"
#include "app/scripted_run.h"
#include "form_fixture.h"
#include "platform/child_process.h"
#include "platform/y4m.h"
#include "engine/minimod.h"
#include "assets/trackfile_mod.h"

namespace quelm {
namespace {

// A 64-bit multiply-xor hash over whole words: fast enough for a gigabyte of frames.
struct StreamHash {
  std::uint64_t value = 0xcbf29ce484222325u;
  std::uint64_t bytes = 0;
  void Add(std::span<const std::uint8_t> data) {
    std::size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data.data() + i, 8);
      value = (value ^ word) * 0x100000001b3u;
    }
    for (; i < data.size(); ++i) value = (value ^ data[i]) * 0x100000001b3u;
    bytes += data.size();
  }
};

class MemoryOutput final : public CaptureOutput {
 public:
  bool Video(std::span<const std::uint8_t> bytes) override {
    video.Add(bytes);
    last_frame.assign(bytes.begin(), bytes.end());
    return true;
  }
  bool Audio(std::span<const std::uint8_t> pcm) override {
    audio.insert(audio.end(), pcm.begin(), pcm.end());
    return true;
  }
  std::filesystem::path WavPath() const override { return {}; }
  bool Finish() override { return true; }

  StreamHash video;
  std::vector<std::uint8_t> last_frame;
  std::vector<std::uint8_t> audio;
};

int CaptureInto(const Options& options, MemoryOutput& out) {
  platform::VirtualClock wall;
  return Capture(options, out, wall, nullptr);
}

// The y4m stream of a plain headless run (as quelm --headless) with the same options.
StreamHash HeadlessStream(const Options& options) {
  struct Converter final : TickObserver {
    StreamHash hash;
    std::vector<std::uint8_t> frame;
    void BeforeDrawingTick(std::int64_t) override {}
    void FrameReady(std::int64_t, const platform::Surface& s) override {
      platform::BgrxToY4mFrame(s.Row(0), s.Width(), s.Height(), s.Pitch(), frame);
      hash.Add(frame);
    }
  } converter;
  const std::string header = platform::Y4mHeader(kFrameWidth, kFrameHeight, options.hz);
  converter.hash.Add({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()});
  testing::HeadlessForm f;
  IntroLoop loop(f.form, f.display);
  ScriptedRun script(f.form, loop, options);
  f.form.AddTickObserver(&script);
  f.form.AddTickObserver(&converter);
  EXPECT_EQ(loop.Run(), 0);
  return converter.hash;
}

// The whole intro: Esc at once, so the closing sequence follows the opening
// bars and the capture ends by itself; the frame-rate line on for a while,
// since it reads the capture's clock.
Options EscOptions() {
  Options o;
  o.keys = {{1, {platform::kVkEscape, 0, false}}, {1, {platform::kVkF1, 0, false}}, {300, {platform::kVkF1, 0, false}}};
  return o;
}

std::int64_t CapturedTicks(const MemoryOutput& out) {
  const std::uint64_t frames = out.video.bytes - platform::Y4mHeader(1024, 768, 60).size();
  EXPECT_EQ(frames % platform::Y4mFrameBytes(1024, 768), 0u);
  return static_cast<std::int64_t>(frames / platform::Y4mFrameBytes(1024, 768));
}

TEST(Capture, RepeatsExactlyAndShowsTheHeadlessFrames) {
  MemoryOutput first, second;
  ASSERT_EQ(CaptureInto(EscOptions(), first), 0);
  ASSERT_EQ(CaptureInto(EscOptions(), second), 0);
  EXPECT_EQ(first.video.bytes, second.video.bytes);
  EXPECT_EQ(first.video.value, second.video.value);
  EXPECT_TRUE(first.audio == second.audio);
  const StreamHash headless = HeadlessStream(EscOptions());
  EXPECT_EQ(first.video.bytes, headless.bytes);
  EXPECT_EQ(first.video.value, headless.value);
}

std::filesystem::path TempDir() {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "quelm_capture_test";
  std::filesystem::create_directories(dir);
  return dir;
}

StreamHash HashFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  StreamHash hash;
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
    hash.Add({reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::size_t>(in.gcount())});
  return hash;
}

// Every byte of picture and sound, in order, as the capture wrote them before
// its frames were converted and written beside the drawing. Into memory: the
// y4m stream and the sound handed to the output; into a file: OUT.y4m and the
// whole of OUT.wav beside it.
TEST(Capture, OutputMatchesItsGoldenHashes) {
  struct Case {
    const char* name;
    Options options;
    bool file;
    std::uint64_t video_bytes, video_hash, audio_bytes, audio_hash;
  };
  // Past the music's start at tick 360, 306.25 sound frames a tick.
  Options shaded_144;
  shaded_144.hz = 144;
  shaded_144.ticks = 420;
  shaded_144.keys = {{1, {platform::kVkF3, 0, false}}, {1, {platform::kVkF1, 0, false}}};
  Options file_30 = EscOptions();
  file_30.ticks = 30;
  file_30.capture = (TempDir() / "golden.y4m").string();
  const Case cases[] = {
      {"whole intro at 60 Hz", EscOptions(), false, 1325927784, 413070449505091517u, 1652280, 7100642155308239348u},
      {"144 Hz, shading off", shaded_144, false, 990906901, 1608119787590327104u, 514500, 4548383498280128357u},
      {"file, 30 ticks", file_30, true, 70779120, 16722299898580677018u, 88244, 1337724394537969150u},
  };
  for (const Case& c : cases) {
    StreamHash video, audio;
    if (c.file) {
      platform::VirtualClock wall;
      ASSERT_EQ(RunCapture(c.options, wall, nullptr, ""), 0) << c.name;
      video = HashFile(c.options.capture);
      audio = HashFile(WavPathBeside(c.options.capture));
    } else {
      MemoryOutput out;
      ASSERT_EQ(CaptureInto(c.options, out), 0) << c.name;
      video = out.video;
      audio.Add(out.audio);
    }
    EXPECT_EQ(video.bytes, c.video_bytes) << c.name;
    EXPECT_EQ(video.value, c.video_hash) << c.name;
    EXPECT_EQ(audio.bytes, c.audio_bytes) << c.name;
    EXPECT_EQ(audio.value, c.audio_hash) << c.name;
  }
}

// Exactly the sound frames of the captured ticks: silent until the curtain's
// last tick (360), from then on the song from its beginning as the player
// renders it, silent again in the tick that destroys the player; and the
// last frame is the closing sequence's black one.
TEST(Capture, SoundFollowsTheTicksToTheBlackEnd) {
  MemoryOutput out;
  ASSERT_EQ(CaptureInto(EscOptions(), out), 0);
  const std::int64_t ticks = CapturedTicks(out);
  ASSERT_GT(ticks, 400);
  const auto& pcm = out.audio;
  ASSERT_EQ(static_cast<std::int64_t>(pcm.size()), SoundFrameAtTickEnd(ticks, 60) * 4);
  const auto start = static_cast<std::ptrdiff_t>(SoundFrameAtTickEnd(359, 60) * 4);
  const auto end = static_cast<std::ptrdiff_t>(SoundFrameAtTickEnd(ticks - 1, 60) * 4);
  auto zero = [](std::uint8_t v) { return v == 0; };
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.begin() + start, zero));
  EXPECT_TRUE(std::all_of(pcm.begin() + end, pcm.end(), zero));

  TMiniMOD song;
  ASSERT_TRUE(song.SetFormat(44100, true, true));
  ASSERT_TRUE(song.LoadModule(assets::trackfile_mod()));
  song.ResetReplay();
  std::vector<std::uint8_t> rendered;
  while (static_cast<std::ptrdiff_t>(rendered.size()) < end - start) {
    const std::size_t at = rendered.size();
    rendered.resize(at + song.BufferBytes);
    song.RenderBuffer(std::span(rendered).subspan(at));
  }
  EXPECT_TRUE(std::equal(pcm.begin() + start, pcm.begin() + end, rendered.begin()));
  EXPECT_FALSE(std::all_of(pcm.begin() + start, pcm.begin() + end, zero));

  const std::vector<std::uint8_t>& last = out.last_frame;
  const std::ptrdiff_t plane = 1024 * 768;
  ASSERT_EQ(last.size(), platform::Y4mFrameBytes(1024, 768));
  EXPECT_TRUE(std::all_of(last.begin() + 6, last.begin() + 6 + plane, [](std::uint8_t v) { return v == 16; }));
  EXPECT_TRUE(std::all_of(last.begin() + 6 + plane, last.end(), [](std::uint8_t v) { return v == 128; }));
}

// 144 ticks a second: 306.25 sound frames a tick, 918 for three.
TEST(Capture, Y4mFileWithItsWavBeside) {
  Options options;
  options.ticks = 3;
  options.hz = 144;
  options.capture = (TempDir() / "three.y4m").string();
  platform::VirtualClock wall;
  ASSERT_EQ(RunCapture(options, wall, nullptr, ""), 0);
  const std::string header = platform::Y4mHeader(1024, 768, 144);
  EXPECT_EQ(std::filesystem::file_size(options.capture), header.size() + 3 * platform::Y4mFrameBytes(1024, 768));
  std::ifstream in(options.capture, std::ios::binary);
  std::string first(header.size(), '\0');
  in.read(first.data(), static_cast<std::streamsize>(first.size()));
  EXPECT_EQ(first, header);
  const auto wav = WavPathBeside(options.capture);
  EXPECT_EQ(wav.filename(), "three.wav");
  EXPECT_EQ(std::filesystem::file_size(wav), 44u + 918 * 4);
}

TEST(Capture, ProgressLine) {
  EXPECT_EQ(ProgressLine(900, 3600, 2.44), "[#####...............] 900/3600 ticks   25%  2.4x real time");
  EXPECT_EQ(ProgressLine(3600, 3600, 10), "[####################] 3600/3600 ticks  100%  10.0x real time");
  EXPECT_EQ(ProgressLine(1234, std::nullopt, 0.5), "1234 ticks  0.5x real time");
}

// A write that fails in the middle (the disk fills, ffmpeg goes away): the
// capture stops there with the output's reason and exit code 1, whether the
// picture or the sound failed, the header or a frame well after the writing
// thread has started; nothing more reaches the output after the failure.
TEST(Capture, AWriteFailureStopsTheCapture) {
  class FailingOutput final : public CaptureOutput {
   public:
    FailingOutput(int video_ok, int audio_ok) : video_ok_(video_ok), audio_ok_(audio_ok) {}
    bool Video(std::span<const std::uint8_t>) override { return Count(video_calls, video_ok_); }
    bool Audio(std::span<const std::uint8_t>) override { return Count(audio_calls, audio_ok_); }
    std::filesystem::path WavPath() const override { return {}; }
    bool Finish() override { return true; }
    int video_calls = 0, audio_calls = 0, calls_after_failure = 0;

   private:
    bool Count(int& calls, int ok) {
      if (failed_) ++calls_after_failure;
      if (++calls <= ok) return true;
      failed_ = true;
      error_ = "no space left on the test's device";
      return false;
    }
    int video_ok_, audio_ok_;
    bool failed_ = false;
  };
  struct Case {
    const char* name;
    int video_ok, audio_ok;  // calls that succeed (the header is the first Video)
  };
  const Case cases[] = {
      {"the header", 0, 1 << 30},
      {"frame 40", 40, 1 << 30},
      {"the sound of tick 25", 1 << 30, 24},
  };
  Options options;
  options.ticks = 1'000'000;  // only the failure ends it
  for (const Case& c : cases) {
    FailingOutput out(c.video_ok, c.audio_ok);
    platform::VirtualClock wall;
    ::testing::internal::CaptureStderr();
    const int code = Capture(options, out, wall, nullptr);
    const std::string stderr_text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_EQ(stderr_text, "quelm: no space left on the test's device\n") << c.name;
    EXPECT_EQ(out.calls_after_failure, 0) << c.name;
    EXPECT_LT(out.video_calls, 100) << c.name;
  }
}

TEST(Capture, Mp4NeedsFfmpeg) {
  std::string error;
  EXPECT_EQ(OpenCaptureOutput((TempDir() / "x.mp4").string(), "/nonexistent", error), nullptr);
  EXPECT_NE(error.find("needs ffmpeg"), std::string::npos) << error;
}

// H.264 and AAC of the captured length, through the pipes into ffmpeg.
TEST(Capture, Mp4ThroughFfmpeg) {
  const char* path_list = std::getenv("PATH");
  if (!path_list || platform::FindProgram("ffmpeg", path_list).empty() ||
      platform::FindProgram("ffprobe", path_list).empty())
    GTEST_SKIP() << "ffmpeg is not installed";
  Options options;
  options.ticks = 30;
  options.capture = (TempDir() / "thirty.mp4").string();
  platform::VirtualClock wall;
  ASSERT_EQ(RunCapture(options, wall, nullptr, path_list), 0);
  const std::string probe =
      "ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames,duration "
      "-of csv=p=0 '" +
      options.capture + "'";
  std::FILE* pipe = ::popen(probe.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string lines;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) lines += buffer;
  ::pclose(pipe);
  EXPECT_NE(lines.find("h264,0.500000,30"), std::string::npos) << lines;
  EXPECT_NE(lines.find("aac,0.500000"), std::string::npos) << lines;
}

}  // namespace
}  // namespace quelm
