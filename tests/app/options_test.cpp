/*
 * Command lines are parsed into a fresh Options and message for each case, then the outcome is
 * checked. Accepted lines are compared with the fields they fill; rejected ones must return kError
 * and leave a message. The path rule that picks the capture kind is tested directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/options.h"

namespace quelm {
namespace {

ParseOutcome Parse(std::vector<const char*> args, Options& options, std::string& message) {
  // Slot 0 of argv is the program's name, so one is put in front. args is a copy: the caller's
  // list keeps its indexes, as the args[1] check below needs.
  args.insert(args.begin(), "quelm");
  return ParseOptions(static_cast<int>(args.size()), args.data(), options, message);
}

TEST(Options, ScriptedKeysAndDumpTicks) {
  Options o;
  std::string message;
  ASSERT_EQ(Parse({"--headless", "--keys", "1:f1,400:alt+enter,400:esc", "--dump", "out", "--at", "1,5-7,9", "--ticks",
                   "9", "--hz", "50", "--fullscreen=desktop"},
                  o, message),
            ParseOutcome::kRun)
      << message;
  ASSERT_EQ(o.keys.size(), 3u);
  // Both keys for tick 400 are kept, in the order given.
  EXPECT_EQ(o.keys[1].tick, 400);
  EXPECT_EQ(o.keys[1].key.key, platform::kVkReturn);
  EXPECT_EQ(o.keys[1].key.shift, platform::kAlt);
  EXPECT_EQ(o.keys[2].key.key, platform::kVkEscape);
  // A range stays one entry: "1,5-7,9" gives three, not five single ticks.
  ASSERT_EQ(o.dump_at.size(), 3u);
  EXPECT_EQ(o.dump_at[1].first, 5);
  EXPECT_EQ(o.dump_at[1].last, 7);
  EXPECT_EQ(o.ticks, 9);
  EXPECT_EQ(o.hz, 50);
  EXPECT_TRUE(o.fullscreen_desktop);
}

TEST(Options, CaptureEndsWithTicksOrTheClosingSequence) {
  for (const auto& args : std::vector<std::vector<const char*>>{{"--capture", "a.y4m", "--ticks", "9"},
                                                                {"--capture", "dir/A.MP4", "--keys", "3000:esc"}}) {
    Options o;
    std::string message;
    EXPECT_EQ(Parse(args, o, message), ParseOutcome::kRun) << message;
    EXPECT_EQ(o.capture, args[1]);
  }
  EXPECT_EQ(CaptureKindOf("a.y4m"), CaptureKind::kY4m);
  // Only the last path component's extension counts, in either letter case; a directory called
  // x.y4m or x.mp4 decides nothing.
  EXPECT_EQ(CaptureKindOf("x.y4m/a.Mp4"), CaptureKind::kMp4);
  EXPECT_EQ(CaptureKindOf("x.mp4/a"), CaptureKind::kUnknown);
}

TEST(Options, BadInputIsOneLineError) {
  // Some of these break a rule between options: --dump and --at are each refused without the
  // other, and --capture is refused with --window.
  const std::vector<std::vector<const char*>> bad = {
      {"--bogus"},
      {"--ticks", "0"},
      {"--ticks", "x"},
      {"--hz", "0"},
      {"--keys", "0:esc"},
      {"--keys", "3:alt+f4"},
      {"--keys", "3"},
      {"--dump", "d"},
      {"--at", "1"},
      {"--dump", "d", "--at", "5-2"},
      {"--fullscreen=mode"},
      {"extra"},
      {"--capture", "out.avi", "--ticks", "3"},
      {"--capture", ".y4m", "--ticks", "3"},
      {"--capture", "out.y4m"},  // no end: neither --ticks nor an esc
      {"--capture", "out.y4m", "--ticks", "3", "--window"},
  };
  for (const auto& args : bad) {
    Options o;
    std::string message;
    EXPECT_EQ(Parse(args, o, message), ParseOutcome::kError) << args[0];
    EXPECT_FALSE(message.empty()) << args[0];
  }
}

}  // namespace
}  // namespace quelm
