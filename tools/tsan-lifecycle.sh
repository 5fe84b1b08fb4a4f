#!/usr/bin/env bash
# Builds the player's lifecycle tests (create, load, play, stop, destroy, over
# and over, with the player thread running), the capture tests (frames
# written on a thread of their own beside the drawing and the player thread),
# the C library's renders with a second thread finishing the blocks (and
# what follows a render that leaves its last block finishing), and
# minimod render with its second thread, under ThreadSanitizer in a build
# folder of their own, and runs them. Any data race or deadlock fails the run.
#   tools/tsan-lifecycle.sh [build-dir]     (default: build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-tsan}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DQUELM_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --target test_lifecycle test_app test_library minimod -- -j2
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
timeout 600 "$dir/tests/lifecycle/test_lifecycle"
# The short captures: a y4m file, through ffmpeg, and writes failing in the
# middle (a whole intro takes minutes under the sanitizer).
timeout 900 "$dir/tests/test_app" \
  --gtest_filter='Capture.Y4mFileWithItsWavBeside:Capture.AWriteFailureStopsTheCapture:Capture.Mp4ThroughFfmpeg'
timeout 900 "$dir/tests/library/test_library" --gtest_filter='CInterface.ASecondRenderThreadGivesTheSameBytes:CInterface.WhatFollowsARenderFindsItsLastBlockDone'
# The minimod program's render with its second thread: the file written
# beside the rendering, and the engine's blocks finished beside the mixing.
for sound in "" "--interpolation none --amiga off --stereo 100 --gain 0"; do
  timeout 600 "$dir/src/player/minimod" render assets/trackfile.mod -o /dev/null --seconds 60 --threads 2 $sound
done
