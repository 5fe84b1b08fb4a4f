#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "assets/trackfile_mod.h"
#include "audio/audio_device.h"
#include "audio/pass_timer.h"
#include "engine/minimod.h"
#include "player/stream.h"

namespace quelm {
namespace {

using std::chrono::milliseconds;
constexpr std::size_t kBlockBytes = kModBufferFrames * 4;

// The first `count` blocks of the embedded song, rendered without a device.
std::vector<std::vector<std::uint8_t>> ReferenceBlocks(int count) {
  TMiniMOD ref;
  EXPECT_TRUE(ref.SetFormat(kIntroSampleRate, true, true));
  EXPECT_TRUE(ref.LoadModule(assets::trackfile_mod()));
  ref.ResetReplay();
  std::vector<std::vector<std::uint8_t>> blocks(static_cast<std::size_t>(count),
                                                std::vector<std::uint8_t>(kBlockBytes));
  for (auto& b : blocks) ref.RenderBuffer(b);
  return blocks;
}

// A WAV device that consumes only when told, and can hand a written buffer
// back out of turn, as a device that finished it early would.
class OutOfTurnDevice final : public audio::AudioDevice {
 public:
  explicit OutOfTurnDevice(std::unique_ptr<audio::WavFileAudioDevice> wav) : wav_(std::move(wav)) {}
  bool IsOpen() const override { return wav_->IsOpen(); }
  audio::AudioStatus Prepare(audio::AudioBuffer& b) override { return wav_->Prepare(b); }
  audio::AudioStatus Write(audio::AudioBuffer& b) override {
    written_.push_back(&b);
    return wav_->Write(b);
  }
  audio::AudioStatus Unprepare(audio::AudioBuffer& b) override { return wav_->Unprepare(b); }
  void Reset() override { wav_->Reset(); }
  void Close() override { wav_->Close(); }

  std::size_t Play(std::size_t frames) { return wav_->Play(frames); }
  // Marks the n-th buffer written (0 = the first) done without playing it.
  void HandBack(std::size_t n) { written_.at(n)->done = true; }

 private:
  std::unique_ptr<audio::WavFileAudioDevice> wav_;
  std::vector<audio::AudioBuffer*> written_;
};

// A player on that device, with passes on a manual clock.
class PlayerOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto wav = audio::WavFileAudioDevice::Open(kIntroAudioFormat, {}, error);
    ASSERT_TRUE(wav) << error;
    auto device = std::make_unique<OutOfTurnDevice>(std::move(wav));
    dev_ = device.get();
    player_.Create(kIntroSampleRate, true, true, {std::move(device), &timer_});
  }
  // Lets the clock pass one period and waits for the pass it triggers.
  void NextPass() {
    const auto sleeps = timer_.Sleeps();
    timer_.Advance(kModRefillPeriod);
    ASSERT_TRUE(timer_.WaitForSleeps(sleeps + 1));
  }
  bool Done(int i) const { return player_.Buffer(static_cast<std::size_t>(i))->done; }
  const std::vector<std::uint8_t>& Data(int i) const { return player_.Buffer(static_cast<std::size_t>(i))->data; }

  audio::ManualPassTimer timer_;
  OutOfTurnDevice* dev_ = nullptr;
  TMiniMODStream player_;
};

TEST_F(PlayerOutput, CreateMakesFourFreeBuffersOfTheFormat) {
  EXPECT_EQ(player_.Engine().BufferBytes, 32768u);
  EXPECT_EQ(player_.NextBuffer(), 0u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Done(i));
    EXPECT_EQ(Data(i).size(), 32768u);
  }
}

TEST_F(PlayerOutput, FirstPassQueuesAllFourInRingOrderThenRefillsFromBufferZero) {
  const auto ref = ReferenceBlocks(6);
  ASSERT_TRUE(player_.LoadModule(assets::trackfile_mod()));
  ASSERT_TRUE(player_.Play());
  ASSERT_TRUE(timer_.WaitForSleeps(1));
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(Done(i)) << i;
    EXPECT_EQ(Data(i), ref[static_cast<std::size_t>(i)]) << "buffer " << i;
  }
  EXPECT_EQ(player_.NextBuffer(), 0u);

  NextPass();  // nothing has finished: nothing to do
  EXPECT_EQ(player_.NextBuffer(), 0u);

  EXPECT_EQ(dev_->Play(kModBufferFrames), kModBufferFrames);
  EXPECT_TRUE(Done(0));
  NextPass();
  EXPECT_EQ(Data(0), ref[4]);
  EXPECT_EQ(player_.NextBuffer(), 1u);

  dev_->Play(kModBufferFrames);  // buffer 1 finishes
  NextPass();
  EXPECT_EQ(Data(1), ref[5]);
  EXPECT_EQ(player_.NextBuffer(), 2u);
}

TEST_F(PlayerOutput, APassStopsAtTheFirstBufferStillQueued) {
  ASSERT_TRUE(player_.LoadModule(assets::trackfile_mod()));
  ASSERT_TRUE(player_.Play());
  ASSERT_TRUE(timer_.WaitForSleeps(1));
  // Buffer 0 is still queued; pretend the later ones were finished.
  const auto before = Data(2);
  dev_->HandBack(2);
  dev_->HandBack(3);
  NextPass();
  EXPECT_EQ(player_.NextBuffer(), 0u);
  EXPECT_TRUE(Done(2)) << "not taken";
  EXPECT_EQ(Data(2), before);
}

TEST_F(PlayerOutput, PlayWithoutAModuleReturnsFalseAndStaysSilent) {
  EXPECT_FALSE(player_.Play());
  timer_.Advance(milliseconds(1000));
  EXPECT_EQ(timer_.Sleeps(), 0u) << "the thread never ran a pass";
  EXPECT_EQ(dev_->Play(1024), 0u) << "nothing queued";
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Done(i));
}

TEST_F(PlayerOutput, StopLetsTheQueuedBuffersPlayOut) {
  ASSERT_TRUE(player_.LoadModule(assets::trackfile_mod()));
  ASSERT_TRUE(player_.Play());
  ASSERT_TRUE(timer_.WaitForSleeps(1));
  player_.Stop();
  EXPECT_EQ(dev_->Play(5 * kModBufferFrames), 4 * kModBufferFrames);
  timer_.Advance(milliseconds(1000));
  EXPECT_EQ(timer_.Sleeps(), 1u) << "no pass after Stop";
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Done(i)) << "handed back, not refilled";
}

// A load holds Lock for its whole run and gives it back, refused or accepted:
// the next load and the thread's first pass both take it again.
TEST_F(PlayerOutput, LoadModuleGivesLockBackWhetherAcceptedOrRefused) {
  const std::vector<std::uint8_t> junk(100, 0xAB);
  EXPECT_FALSE(player_.LoadModule(junk));
  ASSERT_TRUE(player_.LoadModule(assets::trackfile_mod()));
  ASSERT_TRUE(player_.Play());
  EXPECT_TRUE(timer_.WaitForSleeps(1)) << "the pass could not take Lock";
  EXPECT_FALSE(Done(0));
}

// Destroy in the states it can meet: it always completes and frees everything.
enum class Before { kNothing, kPlay, kPlayStop, kFailedDevice, kStuckDevice };

class StuckDevice final : public audio::QueuedAudioDevice {
 public:
  audio::AudioStatus Unprepare(audio::AudioBuffer& b) override {
    return b.prepared ? audio::AudioStatus::kStillPlaying : audio::AudioStatus::kOk;
  }
};

class DestroyFrom : public ::testing::TestWithParam<Before> {};

TEST_P(DestroyFrom, CompletesAndFreesEverything) {
  audio::ManualPassTimer timer;
  TMiniMODStream player;
  std::unique_ptr<audio::AudioDevice> device;
  switch (GetParam()) {
    case Before::kFailedDevice:
      device = audio::MakeNullAudioDevice(false);
      break;
    case Before::kStuckDevice:
      device = std::make_unique<StuckDevice>();
      break;
    default:
      device = audio::MakeNullAudioDevice();
      break;
  }
  player.Create(kIntroSampleRate, true, true, {std::move(device), &timer});
  ASSERT_TRUE(player.LoadModule(assets::trackfile_mod()));
  if (GetParam() != Before::kNothing) {
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(timer.WaitForSleeps(1));
  }
  if (GetParam() == Before::kFailedDevice) {
    // The first pass rendered all four, but no write took: nothing ever finishes.
    EXPECT_EQ(player.NextBuffer(), 0u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(player.Buffer(i)->done);
  }
  if (GetParam() == Before::kPlayStop) player.Stop();
  player.Destroy();
  EXPECT_FALSE(player.Engine().Loaded);
  EXPECT_TRUE(player.Engine().SampleData[1].empty());
  EXPECT_TRUE(player.Engine().Patterns[0].empty());
  EXPECT_FALSE(player.ThreadEndedLate());
  EXPECT_FALSE(player.HasDevice());
  EXPECT_FALSE(player.HasThread());
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(player.Buffer(i));
  player.Destroy();  // a second time does nothing
}

INSTANTIATE_TEST_SUITE_P(Output, DestroyFrom,
                         ::testing::Values(Before::kNothing, Before::kPlay, Before::kPlayStop, Before::kFailedDevice,
                                           Before::kStuckDevice));

}  // namespace
}  // namespace quelm
