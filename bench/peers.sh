#!/usr/bin/env bash
# minimod render against openmpt123 and xmp, whole programs as users run them,
# 44,100 Hz 16-bit WAV written to a RAM disk, in two settings: the plain one
# (nearest neighbour, no ramping, hard stereo; minimod's none/off/100 route)
# and each program's own defaults (minimod: the A1200 model; openmpt123:
# sinc interpolation; xmp: spline), the whole song once.
# The three programs take turns run by run (in an order that rotates), so
# that a busy or quiet spell of the machine falls on all of them alike; each
# round's ratio compares runs made seconds apart. Prints each program's median
# wall and CPU time, and how many times faster minimod is than the faster peer:
# the median of the rounds' ratios, and the ratio of the medians.
# Needs openmpt123, xmp (apt-get install openmpt123 xmp), python3 and the
# shared modules.
#   bench/peers.sh [path/to/minimod] [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
minimod=${1:-$here/build/src/player/minimod}
rounds=${2:-15}
modules=${QUELM_MODULES_DIR:-$here/../shared/modules}
out=${TMPDIR_RAM:-/dev/shm}/quelm-peers.$$
for tool in openmpt123 xmp python3; do
  command -v "$tool" >/dev/null || { echo "peers.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$minimod" ] || { echo "peers.sh: no minimod at $minimod" >&2; exit 2; }
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
# compare TITLE ROUNDS MINIMOD OPENMPT123 XMP (each a command line)
compare() {
  python3 - "$@" <<'PY'
import os, shlex, statistics, subprocess, sys, tempfile, time
title, rounds, commands = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
names = ["minimod", "openmpt123", "xmp"]
wall = {n: [] for n in names}
cpu = {n: [] for n in names}
def run(command):
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        child = subprocess.Popen(shlex.split(command), stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(child.pid, 0)
        took = time.perf_counter() - start
        if status != 0:
            errors.seek(0)
            sys.exit(f"peers.sh: failed: {command}\n{errors.read().decode(errors='replace')}")
    return took, usage.ru_utime + usage.ru_stime
for r in range(rounds + 2):  # two rounds to warm up, not counted
    order = names[r % 3:] + names[:r % 3]
    for n in order:
        took, used = run(commands[names.index(n)])
        if r >= 2:
            wall[n].append(took)
            cpu[n].append(used)
print(f"{title}:")
for n in names:
    print(f"  {n:10s} median {statistics.median(wall[n]) * 1000:7.1f} ms   CPU {statistics.median(cpu[n]) * 1000:7.1f} ms")
ratios = [min(o, x) / m for m, o, x in zip(wall["minimod"], wall["openmpt123"], wall["xmp"])]
peer = min(statistics.median(wall["openmpt123"]), statistics.median(wall["xmp"]))
peer_cpu = min(statistics.median(cpu["openmpt123"]), statistics.median(cpu["xmp"]))
q = sorted(ratios)
print(f"  minimod is {statistics.median(ratios):.2f}x faster than the faster peer (median of {len(ratios)} rounds; "
      f"quartiles {q[len(q) // 4]:.2f}-{q[(3 * len(q)) // 4]:.2f}), {peer / statistics.median(wall['minimod']):.2f}x "
      f"by the medians, {peer_cpu / statistics.median(cpu['minimod']):.2f}x in CPU time")
PY
}
plain="--interpolation none --amiga off --stereo 100 --gain 0"
for render in "overture.mod 278" "soap_bubble.mod 120"; do
  set -- $render
  mod=$modules/$1 seconds=$2
  compare "$1, $seconds s, plain" "$rounds" \
    "$minimod render $mod -o $out/m.wav --seconds $seconds $plain" \
    "openmpt123 --batch --output $out/o.wav --force --quiet --samplerate 44100 --channels 2 --no-float --dither 0 --filter 1 --ramping 0 --stereo 200 --ctl render.resampler.emulate_amiga=0 --ctl play.at_end=stop --repeat 0 --end-time $seconds $mod" \
    "xmp --norc --nocmd -q -d wav -o $out/x.wav -f 44100 -b 16 -i nearest -P 100 -p 100 -t $seconds $mod"
done
for song in overture.mod soap_bubble.mod; do
  mod=$modules/$song
  compare "$song, the whole song, each program's defaults" "$rounds" \
    "$minimod render $mod -o $out/m.wav" \
    "openmpt123 --batch --output $out/o.wav --force --quiet --no-float $mod" \
    "xmp --norc --nocmd -q -d wav -o $out/x.wav $mod"
done
