#!/usr/bin/env bash
# The WebAssembly build beside the native one, in one run:
#   - minimod render through Node.js (build-web/minimod.js) against the native
#     minimod on the same modules with the same options (hyperfine medians),
#     both in one thread (the WebAssembly program has no other); native's
#     default second thread is shown beside them, and Node's own start;
#   - the cost of an intro tick in headless Chromium against quelm --headless
#     (tests/web/web_test.js --measure-only): as first measured (page load and
#     waits included), then the drawing tick alone on both sides, the drawing
#     tick with every tick presented into the canvas (headless presents
#     nothing), and a whole frame put into the canvas again.
# Needs hyperfine, node, chromium, a native build (build/) and tools/build-web.sh's output.
#   bench/web.sh [build dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}
modules=${QUELM_MODULES_DIR:-$here/../shared/modules}
out=${TMPDIR_RAM:-/dev/shm}/quelm-web-bench.$$
minimod=$build/src/player/minimod
js=$here/build-web/minimod.js
for tool in hyperfine node python3; do
  command -v "$tool" >/dev/null || { echo "web.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$minimod" ] && [ -f "$js" ] || { echo "web.sh: needs $minimod and $js" >&2; exit 2; }
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
for render in "overture.mod 278" "soap_bubble.mod 120"; do
  set -- $render
  mod=$modules/$1 seconds=$2
  [ -f "$mod" ] || { echo "web.sh: $mod is missing, skipped"; continue; }
  hyperfine -N -w 1 -r "$runs" --export-json "$out/r.json" \
    -n native "$minimod render $mod -o $out/n.wav --seconds $seconds --threads 1" \
    -n native2 "$minimod render $mod -o $out/n.wav --seconds $seconds --threads 2" \
    -n wasm "node $js render $mod -o $out/w.wav --seconds $seconds" >/dev/null
  cmp -s "$out/n.wav" "$out/w.wav" && same="same bytes" || same="BYTES DIFFER"
  python3 - "$out/r.json" "$1" "$seconds" "$same" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
n, n2, w = r["native"]["median"], r["native2"]["median"], r["wasm"]["median"]
print(f"render {sys.argv[2]}, {sys.argv[3]} s: native {n * 1000:.1f} ms (two threads {n2 * 1000:.1f} ms), "
      f"wasm (node) {w * 1000:.1f} ms, ratio {w / n:.2f} to one native thread ({sys.argv[4]})")
PY
done
# Node's own start and exit, which every run of minimod.js pays before and
# after the program: the floor of a short render's time.
hyperfine -N -w 1 -r "$runs" --export-json "$out/r.json" -n node "node -e 0" >/dev/null
python3 -c 'import json, sys; print("node -e 0: %.1f ms" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$out/r.json"
node "$here/tests/web/web_test.js" --measure-only --dist "$here/build-web/dist" --quelm "$build/quelm" \
  --minimod "$minimod" --minimod-js "$js" --fixtures "$build/tests/player/minimod_fixtures" | grep '^measure:'
