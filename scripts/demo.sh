#!/usr/bin/env bash
# Builds Quipstack and runs it as a local call on a demo wall in demo/.
# The door draws the local screen on this terminal and takes its keys: answer
# the wall's question with Y or N. Arguments replace the caller's name.
# What the build needs is installed with apt-get first when it is missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# shellcheck source=lib/packages.sh
source scripts/lib/packages.sh
need_packages demo "${QS_BUILD_PACKAGES[@]}"

# The demo needs no GoogleTest: a first build without it leaves the tests
# out (scripts/test.sh installs it and turns them on).
tests=()
if [[ ! -e build/CMakeCache.txt ]] && ! dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q 'ok installed'; then
  tests=(-DQS_TESTS=OFF)
fi
cmake -S . -B build -G Ninja "${tests[@]}"
ninja -C build quipstack qscfg

mkdir -p demo
cd demo
if [[ ! -e quipstak.cfg ]]; then
  ../build/qscfg new Title="Quipstack demo wall" CentreHeader=yes LineColour=11
fi
if (($#)); then
  exec ../build/quipstack "$@"
fi
exec ../build/quipstack Demo Caller
