#!/usr/bin/env bash
# Builds Quipstack and runs its whole test suite in build/. What the build
# and the tests need is installed with apt-get first when it is missing
# (scripts/lib/packages.sh says which); arguments go to ctest.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# shellcheck source=lib/packages.sh
source scripts/lib/packages.sh
need_packages test "${QS_BUILD_PACKAGES[@]}" "${QS_TEST_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DQS_TESTS=ON
ninja -C build
ctest --test-dir build --output-on-failure "$@"
