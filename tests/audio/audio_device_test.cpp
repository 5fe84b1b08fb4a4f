/*
 * Takes the file, null and SDL audio devices through one buffer cycle: prepare, write, wait for
 * done, unprepare. The file device advances only when Play is called, so its tests can count exact
 * frames. The null device holds buffers until Reset, and SDL's runs in real time, so that test
 * polls with a time limit.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio/audio_device.h"

namespace quelm::audio {
namespace {

// Two channels of 16 bits make 4 bytes a frame, hence the "* 4" in buffer sizes and file offsets.
constexpr AudioFormat kStereo16{44100, 2, 16};

// A buffer of `frames` frames whose every byte is `fill`, prepared and written.
void Queue(AudioDevice& dev, AudioBuffer& b, std::uint8_t fill) {
  std::fill(b.data.begin(), b.data.end(), fill);
  // Cleared before queueing, so that a later true can only have come from the device.
  b.done = false;
  ASSERT_EQ(dev.Prepare(b), AudioStatus::kOk);
  ASSERT_EQ(dev.Write(b), AudioStatus::kOk);
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t Le32(const std::vector<std::uint8_t>& v, std::size_t at) {
  // The top byte is made unsigned before its shift; as a promoted int, 0x80 or more would reach
  // the sign bit.
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<std::uint32_t>(v[at + 3]) << 24;
}

TEST(WavFileAudio, PlaysBuffersInOrderAndMarksEachDoneAtItsLastFrame) {
  const auto path = std::filesystem::path(QUELM_BINARY_DIR) / "audio_device_test.wav";
  std::string error;
  auto dev = WavFileAudioDevice::Open(kStereo16, path, error);
  ASSERT_TRUE(dev) << error;
  AudioBuffer a(100 * 4), b(50 * 4);
  Queue(*dev, a, 0x11);
  Queue(*dev, b, 0x22);
  EXPECT_EQ(dev->Unprepare(a), AudioStatus::kStillPlaying);

  // One frame short of a's 100, so a must still be pending; the next single frame completes it.
  EXPECT_EQ(dev->Play(99), 99u);
  EXPECT_FALSE(a.done);
  EXPECT_EQ(dev->Play(1), 1u);
  EXPECT_TRUE(a.done);
  EXPECT_FALSE(b.done);
  EXPECT_EQ(dev->Unprepare(a), AudioStatus::kOk);
  EXPECT_EQ(dev->Unprepare(b), AudioStatus::kStillPlaying);
  // Only b's 50 frames remain of the 80 asked for. Play returns 50, but the 30 silent frames still
  // count as played: 100 + 50 + 30 = 180.
  EXPECT_EQ(dev->Play(80), 50u) << "the rest is silence";
  EXPECT_TRUE(b.done);
  EXPECT_EQ(dev->FramesPlayed(), 180u);
  // The device is destroyed before the file is read, so the header is checked in its final state.
  dev.reset();

  const auto wav = ReadFile(path);
  // 44 header bytes and 720 of sound give 764. The RIFF size leaves out its own first 8 bytes,
  // hence 36 + 720 = 756.
  ASSERT_EQ(wav.size(), 44u + 180 * 4);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), 36u + 180 * 4);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 24), 44100u);
  EXPECT_EQ(Le32(wav, 28), 176400u);
  EXPECT_EQ(Le32(wav, 40), 180u * 4);
  // Sound starts at byte 44: a fills 44 to 443, b 444 to 643, and silence runs from 644. Checking
  // both sides of each border catches a shift of one byte.
  EXPECT_EQ(wav[44], 0x11);
  EXPECT_EQ(wav[44 + 100 * 4 - 1], 0x11);
  EXPECT_EQ(wav[44 + 100 * 4], 0x22);
  EXPECT_EQ(wav[44 + 150 * 4 - 1], 0x22);
  EXPECT_EQ(wav[44 + 150 * 4], 0x00);
}

TEST(WavFileAudio, ResetStopsAtOnceAndHandsEveryBufferBack) {
  std::string error;
  auto dev = WavFileAudioDevice::Open({44100, 1, 8}, {}, error);
  ASSERT_TRUE(dev);
  std::array<AudioBuffer, 3> bufs{AudioBuffer(64), AudioBuffer(64), AudioBuffer(64)};
  for (auto& b : bufs) Queue(*dev, b, 0x40);
  // In 8-bit mono a frame is one byte, so this stops inside the first buffer; Reset then meets one
  // buffer partly played and two untouched.
  dev->Play(10);
  dev->Reset();
  for (auto& b : bufs) {
    EXPECT_TRUE(b.done);
    EXPECT_EQ(dev->Unprepare(b), AudioStatus::kOk);
  }
  EXPECT_EQ(dev->Play(64), 0u) << "nothing left to play";
  // Refilled buffers play from their start again.
  Queue(*dev, bufs[0], 0x41);
  // Had the old position of 10 been kept, only 54 frames would be left to play.
  EXPECT_EQ(dev->Play(64), 64u);
  EXPECT_TRUE(bufs[0].done);
}

TEST(NullAudio, KeepsBuffersQueuedUntilReset) {
  auto dev = MakeNullAudioDevice();
  AudioBuffer b(16);
  EXPECT_EQ(dev->Unprepare(b), AudioStatus::kOk) << "never prepared";
  Queue(*dev, b, 1);
  EXPECT_FALSE(b.done);
  EXPECT_EQ(dev->Unprepare(b), AudioStatus::kStillPlaying);
  dev->Reset();
  EXPECT_TRUE(b.done);
  EXPECT_EQ(dev->Unprepare(b), AudioStatus::kOk);
}

TEST(NullAudio, DeviceThatFailedToOpenRefusesEverything) {
  auto dev = MakeNullAudioDevice(false);
  AudioBuffer b(16);
  b.done = false;
  EXPECT_FALSE(dev->IsOpen());
  EXPECT_EQ(dev->Prepare(b), AudioStatus::kFailed);
  EXPECT_EQ(dev->Write(b), AudioStatus::kFailed);
  EXPECT_EQ(dev->Unprepare(b), AudioStatus::kFailed);
  // Reset completes queued buffers, but this one was refused and never queued, so done must stay
  // false.
  dev->Reset();
  dev->Close();
  EXPECT_FALSE(b.done) << "a failed write never completes";
}

// SDL's dummy driver consumes in real time without sound hardware.
TEST(SdlAudio, DummyDriverConsumesWrittenBuffers) {
  // Set before the device is opened, since SDL picks its driver then, and unset at the end so that
  // later tests in this process don't inherit it.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  auto dev = OpenSdlAudioDevice(kStereo16, error);
  ASSERT_TRUE(dev) << error;
  ASSERT_TRUE(dev->IsOpen());
  AudioBuffer a(256 * 4), b(256 * 4);
  Queue(*dev, a, 0);
  Queue(*dev, b, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // b was queued last, so its completion implies a's. Together they last about 12 ms (512 frames
  // at 44100 Hz); the 5 seconds only keep a stuck device from hanging the test.
  while (!b.done && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(a.done);
  EXPECT_TRUE(b.done);
  dev->Close();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_FALSE(dev->IsOpen());
}

// The caller says so (quelm runs silently, minimod play fails); the layer
// itself prints nothing, not even what the sound libraries under SDL say.
TEST(SdlAudio, NoDeviceGivesTheReasonAndPrintsNothing) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ::testing::internal::CaptureStderr();
  std::string error;
  auto dev = OpenSdlAudioDevice(kStereo16, error);
  // Capturing ends before the checks, so err holds only what was printed while opening.
  const std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_FALSE(dev);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace quelm::audio
