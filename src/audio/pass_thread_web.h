// The page's main loop runs the passes of every PassThread (see pass_thread_web.cpp).
#pragma once

#include <cstdint>

namespace quelm::audio {

// Runs the passes that are due at `now_ms` on the audio clock.
void RunDuePassThreads(std::int64_t now_ms);

}  // namespace quelm::audio
