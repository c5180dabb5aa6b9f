#!/usr/bin/env bash
# Builds Quipstack for another machine with Debian's cross toolchains: the
# Raspberry Pi's arm64 and armhf, on which many hobby BBSes run, and Windows,
# whose BBS packages start doors with DOOR32.SYS.
#
#   scripts/cross-build.sh arm64|armhf            the .deb: build-deb-<arch>/quipstack_<version>_<arch>.deb
#   scripts/cross-build.sh arm64|armhf --test     also builds the tests in build-<arch>/ and runs them,
#                                                 and one whole call on a pty, under qemu-user
#   scripts/cross-build.sh windows                the zip: build-windows/quipstack-<version>-windows-x64.zip
#   scripts/cross-build.sh windows --test         also runs the tests, the example doors built on the
#                                                 zip's kit, and whole calls, under wine
#                                                 (scripts/lib/cross_windows.sh)
#
# What is missing is installed with apt-get (as root, or with sudo): the cross
# toolchain, the target's libraries (multiarch), qemu-user or wine for --test.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
arch="${1:?usage: $0 arm64|armhf|windows [--test]}"
test=0
[[ "${2:-}" == "--test" ]] && test=1
# shellcheck source=lib/packages.sh
source scripts/lib/packages.sh
if [[ "$arch" == windows ]]; then
  # shellcheck source=lib/cross_windows.sh
  source scripts/lib/cross_windows.sh
  cross_windows "$test"
  exit 0
fi
case "$arch" in
  arm64) triplet=aarch64-linux-gnu qemu=qemu-aarch64
         magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00' ;;
  armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm
         magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00' ;;
  *) echo "cross-build: no cross set-up for '$arch' (arm64, armhf or windows)" >&2; exit 2 ;;
esac
say() { echo "cross-build($arch): $*"; }

# ---- what the build needs ------------------------------------------------------
# qemu-user even without --test: the package's example wall is made by running
# the cross-built qscfg, which the toolchain file hands to qemu.
packages=(cmake ninja-build dpkg-dev file qemu-user "crossbuild-essential-$arch" "libncurses-dev:$arch" "libstdc++6:$arch")
((test)) && packages+=(python3 "libgtest-dev:$arch" "libgmock-dev:$arch")
need_packages "cross-build($arch)" "${packages[@]}"
sudo=()
((EUID == 0)) || sudo=(sudo)
# Debian's libpq-dev cannot be installed for two machines at once (its
# packages for each conflict), so a cross build leaves qswall's hub out;
# built on the Pi itself, the package has it as on a PC.
say "qswall's hub commands are left out of a cross build (build on the machine itself for them)"
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/debian-cross.cmake" -DQS_CROSS_TRIPLET="$triplet"
       -DCMAKE_BUILD_TYPE=Release -DQS_BENCH=OFF -DQS_WITH_POSTGRESQL=OFF)

# ---- the package -----------------------------------------------------------------
say "the Debian package"
cmake -S . -B "build-deb-$arch" "${cross[@]}" -DCMAKE_INSTALL_PREFIX=/usr -DQS_TESTS=OFF -DQS_LINK_CURSES_IN=OFF >/dev/null
ninja -C "build-deb-$arch" >/dev/null
(cd "build-deb-$arch" && rm -f ./*.deb && cpack -G DEB >/dev/null)
deb="$(ls "build-deb-$arch"/*.deb)"
dpkg-deb --info "$deb"
[[ "$(dpkg-deb -f "$deb" Architecture)" == "$arch" ]] || { say "$deb is not for $arch"; exit 1; }
((test)) || exit 0

# ---- the tests, under qemu-user --------------------------------------------------
# The tests start the door and the tools as programs, so the kernel must know
# to hand the target's programs to qemu: binfmt_misc, registered here when no
# one has (as Debian's qemu-user-binfmt would).
if [[ ! -e /proc/sys/fs/binfmt_misc/register ]]; then
  "${sudo[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc ||
    { say "binfmt_misc cannot be mounted here, so the door cannot be started under qemu-user"; exit 1; }
fi
if ! ls /proc/sys/fs/binfmt_misc/ | grep -q "$qemu\|qs-$arch"; then
  say "registering $qemu with binfmt_misc"
  printf '%s' ":qs-$arch:M::$magic:\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$(command -v "$qemu"):F" |
    "${sudo[@]}" tee /proc/sys/fs/binfmt_misc/register >/dev/null
fi
say "the tests"
cmake -S . -B "build-$arch" "${cross[@]}" >/dev/null
ninja -C "build-$arch" >/dev/null
file "build-$arch/quipstack"
# Emulated programs are several times slower: fewer at once, and a test that
# outlasted one of its waits for a terminal gets a second run.
ctest --test-dir "build-$arch" -j 4 --repeat until-pass:2 --output-on-failure
say "one whole call on a pty"
tests/e2e/pty_call.sh "build-$arch"
