#!/usr/bin/env bash
# Builds the Debian package from this tree: build-deb/quipstack_<version>_<arch>.deb,
# installing under /usr. Needs what the build needs (libpq-dev too), scdoc and dpkg-dev.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# Debian shares libraries rather than building them into each program.
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQS_TESTS=OFF -DQS_BENCH=OFF -DQS_LINK_CURSES_IN=OFF
# The package's qswall shares walls through a hub, so it is built with libpq.
grep -q '^LIBPQ_FOUND:INTERNAL=1' build-deb/CMakeCache.txt || {
  echo "build-deb: libpq was not found; install libpq-dev (the package's qswall needs it)" >&2
  exit 1
}
ninja -C build-deb
# Only this build's package is left there: one of an earlier version would be
# taken for it.
rm -f build-deb/*.deb
(cd build-deb && cpack -G DEB)
ls build-deb/*.deb
