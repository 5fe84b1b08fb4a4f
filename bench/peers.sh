#!/usr/bin/env bash
# minimod render against openmpt123 and xmp, whole programs as users run them,
# 44,100 Hz 16-bit WAV written to a RAM disk, in two settings: the plain one
# (nearest neighbour, no ramping, hard stereo; minimod's none/off/100 route)
# and each program's own defaults (minimod: the A1200 model; openmpt123:
# sinc interpolation; xmp: spline), the whole song once.
# Prints each program's median wall time and CPU time, and how many times
# faster minimod is than the faster peer. Needs hyperfine, openmpt123, xmp
# (apt-get install hyperfine openmpt123 xmp) and the shared modules.
#   bench/peers.sh [path/to/minimod] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
minimod=${1:-$here/build/src/player/minimod}
runs=${2:-15}
modules=${QUELM_MODULES_DIR:-$here/../shared/modules}
out=${TMPDIR_RAM:-/dev/shm}/quelm-peers.$$
for tool in hyperfine openmpt123 xmp python3; do
  command -v "$tool" >/dev/null || { echo "peers.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$minimod" ] || { echo "peers.sh: no minimod at $minimod" >&2; exit 2; }
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
report() {
  python3 - "$out/r.json" "$1" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
print(f"{sys.argv[2]}:")
for name, x in r.items():
    print(f"  {name:10s} median {x['median'] * 1000:7.1f} ms   CPU {(x['user'] + x['system']) * 1000:7.1f} ms")
peer = min(r["openmpt123"]["median"], r["xmp"]["median"])
cpu = lambda x: x["user"] + x["system"]
print(f"  minimod is {peer / r['minimod']['median']:.2f}x faster than the faster peer (wall medians), "
      f"{min(cpu(r['openmpt123']), cpu(r['xmp'])) / cpu(r['minimod']):.2f}x in CPU time")
PY
}
plain="--interpolation none --amiga off --stereo 100 --gain 0"
for render in "overture.mod 278" "soap_bubble.mod 120"; do
  set -- $render
  mod=$modules/$1 seconds=$2
  hyperfine -N -w 2 -r "$runs" --export-json "$out/r.json" \
    -n minimod "$minimod render $mod -o $out/m.wav --seconds $seconds $plain" \
    -n openmpt123 "openmpt123 --batch --output $out/o.wav --force --quiet --samplerate 44100 --channels 2 --no-float --dither 0 --filter 1 --ramping 0 --stereo 200 --ctl render.resampler.emulate_amiga=0 --ctl play.at_end=stop --repeat 0 --end-time $seconds $mod" \
    -n xmp "xmp --norc --nocmd -q -d wav -o $out/x.wav -f 44100 -b 16 -i nearest -P 100 -p 100 -t $seconds $mod" >/dev/null
  report "$1, $seconds s, plain"
done
for song in overture.mod soap_bubble.mod; do
  mod=$modules/$song
  hyperfine -N -w 2 -r "$runs" --export-json "$out/r.json" \
    -n minimod "$minimod render $mod -o $out/m.wav" \
    -n openmpt123 "openmpt123 --batch --output $out/o.wav --force --quiet --no-float $mod" \
    -n xmp "xmp --norc --nocmd -q -d wav -o $out/x.wav $mod" >/dev/null
  report "$song, the whole song, each program's defaults"
done
