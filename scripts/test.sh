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
status=0
ctest --test-dir build --output-on-failure "$@" || status=$?
# ctest names the tests it skipped but not why: each said why in its output.
awk '/: Skipped$/ { why = ""; reading = 1; next }
     reading && /^\[  SKIPPED \] / {
       name = $4
       print "skipped " name ": " why
       reading = 0
       next
     }
     reading { why = why (why == "" ? "" : " ") $0 }' build/Testing/Temporary/LastTest.log 2>/dev/null || true
exit "$status"
