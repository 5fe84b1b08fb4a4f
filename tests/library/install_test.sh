#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses libminimod as an outsider
# would: only minimod_ symbols exported, the header compiles as strict C99, the
# example builds through pkg-config (shared and static) and through
# find_package(minimod), and each build renders the bytes `minimod render` writes.
#   install_test.sh BUILD_DIR SOURCE_DIR MINIMOD_EXE
set -euo pipefail
build=$1 source=$2 minimod=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

lib=$(find "$prefix" -name 'libminimod.so.*.*' | head -1)
strangers=$(nm -D --defined-only "$lib" | awk '$2 != "A" && $3 !~ /^minimod_/')
if [[ -n $strangers ]]; then
  echo "exported beside the minimod_ functions:"; echo "$strangers"; exit 1
fi
[[ $(readelf -d "$lib" | grep -o 'soname: \[[^]]*\]') == 'soname: [libminimod.so.0]' ]]

pc_dir=$(dirname "$(find "$prefix" -name minimod.pc)")
export PKG_CONFIG_PATH=$pc_dir
example=$source/examples/render_wav.c
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$example" $(pkg-config --cflags --libs minimod) -o "$work/by_pc"
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -static-libgcc "$example" $(pkg-config --cflags minimod) \
  "$(pkg-config --variable=libdir minimod)/libminimod.a" -lstdc++ -lm -o "$work/by_pc_static"
cmake -S "$prefix/share/doc/libminimod-dev/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null

# Both with their defaults (the listener's sound): the whole song once, and a
# fixed length past the song's end (61 s), which the example fills by
# repeating the song as minimod render plays on.
module=$source/assets/trackfile.mod
seconds=70
"$minimod" render "$module" -o "$work/whole.wav"
"$minimod" render "$module" -o "$work/fixed.wav" --seconds $seconds
export LD_LIBRARY_PATH=$(pkg-config --variable=libdir minimod)
for program in "$work/by_pc" "$work/by_pc_static" "$work/cmake/render_wav"; do
  "$program" "$module" "$work/out.wav"
  cmp "$work/whole.wav" "$work/out.wav" || { echo "$program renders other bytes than the whole song"; exit 1; }
  "$program" "$module" "$work/out.wav" $seconds
  cmp "$work/fixed.wav" "$work/out.wav" || { echo "$program renders other bytes than --seconds $seconds"; exit 1; }
done
! ldd "$work/by_pc_static" | grep -q libminimod
echo "installed library: $(basename "$lib"); example built 3 ways renders $(stat -c %s "$work/whole.wav") and $(stat -c %s "$work/fixed.wav") bytes as minimod render"
