#!/usr/bin/env bash
# Builds the module-player fuzzers with clang and runs them for SECONDS in all
# (default 60; two thirds on the engine, one third through the C interface)
# over the fixture modules and, when they are there, the shared real and broken
# modules (QUELM_MODULES_DIR, default ../shared/modules, and malformed/ beside
# it). Findings go to build-fuzz/ (crash-*, leak-*, timeout-*).
#   fuzz/run.sh            short run, as CI does
#   fuzz/run.sh 3600       a long run; the corpus in build-fuzz/corpus grows between runs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${QUELM_FUZZ_BUILD:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2
mkdir -p "$build/corpus" "$build/seeds"
"$build/minimod_fuzz_seeds" "$build/seeds"
modules=${QUELM_MODULES_DIR:-$root/../shared/modules}
for shared in "$modules" "$(dirname "$modules")/malformed"; do
  if [ -d "$shared" ]; then
    find "$shared" -maxdepth 1 -type f ! -name README.md ! -name SOURCES.tsv -exec cp -f {} "$build/seeds/" \;
  fi
done
cd "$build"
./minimod_fuzz -max_total_time="$((seconds * 2 / 3))" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 corpus seeds
mkdir -p corpus-c
./minimod_c_fuzz -max_total_time="$((seconds - seconds * 2 / 3))" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  corpus-c seeds
