#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own and runs the whole test suite there: scene, gfx,
# player and app code, not only the fuzzer. Any report fails the run.
#   tools/asan-ubsan.sh [build-dir]     (default: build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-asan}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
  -DQUELM_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -- -j2
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
cd "$dir"
ctest --output-on-failure -j2 --timeout 900 -LE e2e
# The end-to-end tests run quelm in a real SDL window, whose video and audio
# drivers (X11, D-Bus, ALSA) leave allocations behind that no frame of ours owns
# and that their unwinding cannot even name: memory errors are still caught
# there, leaks are not looked for.
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --output-on-failure --timeout 900 -L e2e
