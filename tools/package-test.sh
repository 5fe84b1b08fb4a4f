#!/usr/bin/env bash
# Makes the Debian packages (cpack -G DEB in BUILD_DIR, default build/) and
# installs them, with the dependencies apt resolves, into a fresh minimal
# Debian root (debootstrap, from the mirror and suite this machine's apt uses).
# There it runs `quelm --headless --ticks 10`, `minimod info` on the intro's
# module, and the library's example built through pkg-config, whose WAV must
# equal the host's `minimod render`. Needs root (chroot) and debootstrap.
#   tools/package-test.sh [BUILD_DIR]
# The minimal root is kept as BUILD_DIR/package-test/base.tar and unpacked
# fresh for each run; delete it to bootstrap again.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)

if [[ $(id -u) != 0 ]]; then
  echo "package-test: skipped: chroot needs root"; exit 0
fi
if ! command -v debootstrap >/dev/null; then
  echo "package-test: skipped: debootstrap is not installed (tools/setup-debian.sh --test)"; exit 0
fi

suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mirror=${QUELM_DEBIAN_MIRROR:-$(grep -rhoE '^(URIs:|deb) +https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list \
  /etc/apt/sources.list.d/ 2>/dev/null | grep -oE 'https?://[^ ]+' | head -1 || true)}
mirror=${mirror:-http://deb.debian.org/debian}

(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null 2>&1)
debs=("$build"/*.deb)
echo "package-test: ${#debs[@]} packages: $(cd "$build" && echo *.deb)"

cache=$build/package-test
mkdir -p "$cache"
if [[ ! -s $cache/base.tar ]]; then
  echo "package-test: debootstrap $suite from $mirror"
  base=$(mktemp -d)
  debootstrap --variant=minbase "$suite" "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -20 "$cache/debootstrap.log"; rm -rf "$base"; exit 1; }
  tar -C "$base" -cf "$cache/base.tar.part" . && mv "$cache/base.tar.part" "$cache/base.tar"
  rm -rf "$base"
fi

root=$(mktemp -d)
mounted=""
cleanup() {
  [[ -n $mounted ]] && umount "$root/proc" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
chmod 755 "$root"  # apt's download user reads the lists
tar -C "$root" -xf "$cache/base.tar"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$root/proc" 2>/dev/null && mounted=1
mkdir -p "$root/tmp/debs"
cp "${debs[@]}" "$root/tmp/debs/"
cp "$source_dir/assets/trackfile.mod" "$root/tmp/song.mod"
in_root() { chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
echo 'APT::Sandbox::User "root";' >"$root/etc/apt/apt.conf.d/90package-test"  # a throw-away root

in_root apt-get update -qq
packages=()
for deb in "${debs[@]}"; do packages+=("/tmp/debs/$(basename "$deb")"); done
in_root apt-get install -y -qq --no-install-recommends "${packages[@]}" gcc libc6-dev pkg-config >"$cache/apt.log" 2>&1 ||
  { tail -30 "$cache/apt.log"; exit 1; }

in_root quelm --headless --ticks 10
info=$(in_root minimod info /tmp/song.mod)  # whole, not piped: grep -q would cut it short
grep -q '"loaded": true' <<<"$info"
in_root sh -c 'cc -std=c99 -Wall -Werror /usr/share/doc/libminimod-dev/examples/render_wav.c \
  $(pkg-config --cflags --libs minimod) -o /tmp/render_wav && /tmp/render_wav /tmp/song.mod /tmp/song.wav 5'
"$build/src/player/minimod" render "$source_dir/assets/trackfile.mod" -o "$root/tmp/reference.wav" --seconds 5
cmp "$root/tmp/reference.wav" "$root/tmp/song.wav"
echo "package-test: installed in a fresh $suite root; quelm, minimod info and the example (pkg-config) ran"
