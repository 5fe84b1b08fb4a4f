// What the command line adds to a run: scripted keys, frame dumps, the tick
// limit and the hold, all seen from the frame tick's observer seat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/intro_loop.h"
#include "app/main_form.h"
#include "app/options.h"
#include "app/tick_observer.h"

namespace quelm {

class ScriptedRun final : public TickObserver {
 public:
  ScriptedRun(TMainForm& form, IntroLoop& loop, const Options& options);

  void BeforeDrawingTick(std::int64_t tick) override;
  void FrameReady(std::int64_t tick, const platform::Surface& frame) override;

  static std::string FrameFileName(std::int64_t tick);  // "frame-000042.png"

 private:
  bool DumpWanted(std::int64_t tick) const;

  TMainForm& form_;
  IntroLoop& loop_;
  const Options& options_;
  std::vector<ScriptedKey> keys_;  // in tick order
  std::size_t next_key_ = 0;
  bool dump_dir_made_ = false;
};

}  // namespace quelm
