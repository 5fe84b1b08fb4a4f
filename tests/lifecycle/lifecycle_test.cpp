// Create, load, play, stop, destroy, over and over, with the player thread
// running on the system clock and a listener consuming the sound on a thread
// of its own. Meant to be run under ThreadSanitizer (tools/tsan-lifecycle.sh):
// no race, no deadlock, no hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "assets/trackfile_mod.h"
#include "audio/audio_device.h"
#include "player/stream.h"

namespace quelm {
namespace {

using namespace std::chrono_literals;

// Lets the listener keep using the WAV device after the player has closed
// and dropped its handle.
class SharedDevice final : public audio::AudioDevice {
 public:
  explicit SharedDevice(std::shared_ptr<audio::WavFileAudioDevice> dev) : dev_(std::move(dev)) {}
  bool IsOpen() const override { return dev_->IsOpen(); }
  audio::AudioStatus Prepare(audio::AudioBuffer& b) override { return dev_->Prepare(b); }
  audio::AudioStatus Write(audio::AudioBuffer& b) override { return dev_->Write(b); }
  audio::AudioStatus Unprepare(audio::AudioBuffer& b) override { return dev_->Unprepare(b); }
  void Reset() override { dev_->Reset(); }
  void Close() override { dev_->Close(); }

 private:
  std::shared_ptr<audio::WavFileAudioDevice> dev_;
};

// Waits until the player thread has queued at least one buffer.
bool WaitForQueuedBuffer(const TMiniMODStream& player) {
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < give_up) {
    for (std::size_t i = 0; i < 4; ++i)
      if (!player.Buffer(i)->done.load()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(PlayerLifecycle, ManyRoundsWithoutRaceOrHang) {
  std::uint64_t heard_in_all = 0;
  for (int round = 0; round < 12; ++round) {
    std::string error;
    std::shared_ptr<audio::WavFileAudioDevice> wav = audio::WavFileAudioDevice::Open(kIntroAudioFormat, {}, error);
    ASSERT_TRUE(wav) << error;
    std::atomic<bool> listening{true};
    std::atomic<std::uint64_t> heard{0};
    std::thread listener([&] {
      while (listening) {
        heard += wav->Play(4096);
        std::this_thread::sleep_for(1ms);
      }
    });

    {
      TMiniMODStream player;
      player.Create(kIntroSampleRate, true, true, {std::make_unique<SharedDevice>(wav)});
      ASSERT_TRUE(player.LoadModule(assets::trackfile_mod()));
      switch (round % 4) {
        case 0:  // the intro's course: play, stop, destroy
          ASSERT_TRUE(player.Play());
          ASSERT_TRUE(WaitForQueuedBuffer(player));
          player.Stop();
          player.Destroy();
          break;
        case 1:  // destroyed while playing; a load in between takes the lock from the thread
          ASSERT_TRUE(player.Play());
          ASSERT_TRUE(WaitForQueuedBuffer(player));
          ASSERT_TRUE(player.LoadModule(assets::trackfile_mod()));
          std::this_thread::sleep_for(60ms);
          player.Destroy();
          break;
        case 2:  // played again after a stop, then left to the destructor
          ASSERT_TRUE(player.Play());
          ASSERT_TRUE(WaitForQueuedBuffer(player));
          player.Stop();
          ASSERT_TRUE(player.Play());
          std::this_thread::sleep_for(20ms);
          break;
        case 3:  // never played
          player.Destroy();
          break;
      }
    }
    listening = false;
    listener.join();
    heard_in_all += heard;
    EXPECT_FALSE(wav->IsOpen());
  }
  EXPECT_GT(heard_in_all, 0u);
}

}  // namespace
}  // namespace quelm
