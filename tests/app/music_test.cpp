// The music's course through a run: silent during the curtain, started in its
// last tick, stopped and destroyed in the closing sequence's last tick.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/main_form.h"
#include "audio/audio_device.h"
#include "platform/clock.h"
#include "platform/display_headless.h"
#include "platform/keys.h"

namespace quelm {
namespace {

struct DeviceLog {
  std::atomic<int> writes{0};
  std::atomic<bool> closed{false};
};

// Keeps every buffer queued (like the null device) and logs what it is asked.
class LoggingDevice final : public audio::QueuedAudioDevice {
 public:
  explicit LoggingDevice(std::shared_ptr<DeviceLog> log) : log_(std::move(log)) {}
  audio::AudioStatus Write(audio::AudioBuffer& b) override {
    ++log_->writes;
    return QueuedAudioDevice::Write(b);
  }
  void Close() override {
    QueuedAudioDevice::Close();
    log_->closed = true;
  }

 private:
  std::shared_ptr<DeviceLog> log_;
};

bool WaitFor(const std::atomic<int>& value, int wanted) {
  for (int i = 0; i < 5000 && value < wanted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return value >= wanted;
}

TEST(FormMusic, StartsWithTheCurtainsLastTickAndEndsWithTheClosing) {
  auto log = std::make_shared<DeviceLog>();
  platform::VirtualClock clock;
  platform::HeadlessDisplay display(&clock, 60);
  FormOptions options;
  options.open_audio = [log] { return std::make_unique<LoggingDevice>(log); };
  TMainForm form(display, clock, options);
  form.FormCreate();
  form.Show();
  auto tick = [&](int n) {
    for (int i = 0; i < n; ++i) form.TimerPass();
  };

  tick(359);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(log->writes, 0) << "no sound during the curtain";
  tick(1);
  EXPECT_TRUE(WaitFor(log->writes, 4)) << "the first pass queues all four buffers";

  std::uint16_t esc = platform::kVkEscape;
  form.FormKeyDown(esc, 0);
  tick(422 - 360 + 140 - 1);  // the closing ends in main-scene tick 63 + 140
  EXPECT_FALSE(form.Closed());
  EXPECT_FALSE(log->closed);
  tick(1);
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(form.ExitCode(), 0);
  EXPECT_TRUE(log->closed) << "the player was destroyed";
}

}  // namespace
}  // namespace quelm
