#!/usr/bin/env bash
# Builds Quelm for the web browser with Debian's emscripten (offline, no ports):
#   build-web/dist/     index.html and the files it loads (static; any file server)
#   build-web/minimod.js  the minimod program for Node.js (node build-web/minimod.js render ...)
# The scene, gfx, player and form code are the native sources; the *_web.cpp
# files are the browser's platform layer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-web
obj=$out/obj
gen=$out/generated
jobs=${JOBS:-$(nproc)}
# Debian's emscripten finds its JavaScript tools (acorn) here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v em++ >/dev/null || { echo "build-web: em++ not found (apt-get install emscripten)" >&2; exit 1; }

mkdir -p "$obj" "$gen/assets" "$out/include" "$out/dist"

# Header-only libraries from the system, and nothing else of /usr/include.
for lib in CLI nlohmann; do
  [ -e "$out/include/$lib" ] || ln -s "/usr/include/$lib" "$out/include/$lib"
done

# The embedded files, made by the same CMake scripts as the native build.
for f in assets/*; do
  name=$(basename "$f")
  case $name in CMakeLists.txt|README.md|*.cmake) continue ;; esac
  sym=$(echo "$name" | tr -c 'A-Za-z0-9\n' '_')
  [ "$gen/assets/$sym.cpp" -nt "$f" ] ||
    cmake -DINPUT="$root/$f" -DSYMBOL="$sym" -DOUT_H="$gen/assets/$sym.h" -DOUT_CPP="$gen/assets/$sym.cpp" \
      -P cmake/embed_file.cmake
done
[ "$gen/assets/writer_text.cpp" -nt assets/pages.txt ] ||
  cmake -DPAGES="$root/assets/pages.txt" -DORDER="$root/assets/charorder.txt" \
    -DOUT_H="$gen/assets/writer_text.h" -DOUT_CPP="$gen/assets/writer_text.cpp" -P assets/pages.cmake

# Sources: every file of the layers the page needs, less the native-only ones
# (SDL2, files, child processes, threads, capture and the native entry points).
native_only='/(main|run|capture[a-z_]*|child_process|y4m|png_io|pass_thread|[a-z_]*_sdl)\.cpp$'
list_sources() {  # folders...
  for d in "$@"; do [ -d "$d" ] && find "$d" -maxdepth 1 -name '*.cpp'; done | sort | grep -Ev "$native_only" || true
}
# minimod's own files go only into minimod.js.
page_sources=$(list_sources src/base src/scene src/gfx src/app src/platform src/audio src/engine src/player |
  grep -Ev '/(minimod_main|command_options|info_render|render_target|player_screen|write_behind)\.cpp$')
page_sources="$page_sources $(cd "$root" && ls build-web/generated/assets/*.cpp)"
tool_sources=$(list_sources src/base src/engine src/player src/audio | grep -v '/audio_web\.cpp$')

version=$(sed -n 's/^project(quelm VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# No contraction into fused multiply-adds: the Amiga model's filters give
# the native build's bytes.
cxxflags="-std=c++20 -O3 -msimd128 -mbulk-memory -ffp-contract=off -Wall -Wextra -I$root/src -I$root/src/engine/include -I$gen -isystem $out/include -DNDEBUG '-DQUELM_VERSION=\"$version\"'"
# The player page drives the engine through libminimod's C interface, from
# the intro's own module: every minimod_ function of its header.
minimod_api=$(sed -n 's/^MINIMOD_API [^(]*[ *]\(minimod_[a-z_]*\)(.*/_\1/p' src/engine/include/minimod/minimod.h | paste -sd,)
page_link="-O3 -msimd128 -mbulk-memory -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 \
  -sEXPORTED_FUNCTIONS=_main,_quelm_start,_quelm_start_test,_quelm_frame,_quelm_repaint,_quelm_sound_played,_malloc,_free,$minimod_api \
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,stringToUTF8"
# minimod for Node.js: files through Node's own file system, exceptions caught
# (bad input is reported, not aborted on), the exit code passed on.
tool_link="-O3 -msimd128 -mbulk-memory -fexceptions -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 \
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 --pre-js $root/web/minimod-pre.js \
  --js-library $root/web/minimod-lib.js"

# A ninja file does the rest: parallel, and rebuilds only what changed.
ninja_file=$out/build.ninja
{
  echo "rule cxx"
  echo "  command = em++ $cxxflags \$flags -MD -MF \$out.d -c \$in -o \$out"
  echo "  depfile = \$out.d"
  echo "  deps = gcc"
  echo "rule link"
  echo "  command = em++ \$in \$flags -o \$target"
  page_objs=""
  for s in $page_sources; do
    o="obj/page/$(echo "$s" | tr / _).o"
    echo "build $o: cxx $root/$s"
    page_objs="$page_objs $o"
  done
  tool_objs=""
  for s in $tool_sources; do
    o="obj/tool/$(echo "$s" | tr / _).o"
    echo "build $o: cxx $root/$s"
    echo "  flags = -fexceptions"
    tool_objs="$tool_objs $o"
  done
  echo "build dist/quelm.js dist/quelm.wasm: link$page_objs"
  echo "  flags = $page_link"
  echo "  target = dist/quelm.js"
  echo "build minimod.js minimod.wasm: link$tool_objs | $root/web/minimod-pre.js $root/web/minimod-lib.js"
  echo "  flags = $tool_link"
  echo "  target = minimod.js"
} > "$ninja_file.new"
mv "$ninja_file.new" "$ninja_file"
ninja -C "$out" -j "$jobs"

cp web/index.html web/page.js web/present.js web/audio-worklet.js web/player.html web/player.js "$out/dist/"
size=$(du -cb "$out"/dist/* | tail -1 | cut -f1)
echo "build-web: $out/dist ($size bytes), $out/minimod.js"
if [ "$size" -gt 1572864 ]; then
  echo "build-web: the pages are larger than 1.5 MiB" >&2
  exit 1
fi
