# Sourced by scripts/cross-build.sh for `windows`: the door, its tools and
# the kit as Windows programs, built with Debian's mingw-w64 and packed in a
# zip; with --test, their tests and whole calls under wine.
#
#   build-windows/quipstack-<version>-windows-x64.zip
#     quipstack.exe qscfg.exe qswall.exe qsmon.exe   linked so that they need
#     qskeys.exe                                     no DLL beyond Windows' own
#     README.md LICENSE docs/  man/*.txt             the guides, the man pages
#     example-wall/                                  a wall directory to copy
#     kit/  include/ lib/ lib/cmake/QuipstackDoor/   for door authors with mingw
#     kit/examples/                                  the two example doors
#
# build-windows/ holds the tree (tree/), GoogleTest built for Windows from
# Debian's source (googletest/, for the tests), a Linux door to compare the
# calls with (linux/), and wine's prefix for each tree (tree/wine ...).

cross_windows() {
  local test="$1"
  local out="$root/build-windows"
  local triplet=x86_64-w64-mingw32
  say() { echo "cross-build(windows): $*"; }
  # A step's output is kept out of the way, and shown when the step fails.
  quiet() {
    "$@" >"$out/step.log" 2>&1 || { tail -n 40 "$out/step.log"; say "failed: $*"; return 1; }
  }

  # ---- what the build needs ------------------------------------------------------
  # wine runs qscfg at build time (it makes the example wall) and the tests.
  local packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 groff-base scdoc)
  ((test)) && packages+=(googletest g++ libncurses-dev pkg-config python3)
  need_packages "cross-build(windows)" "${packages[@]}"
  local wine
  wine="$(PATH="/usr/lib/wine:/usr/lib64/wine:$PATH" command -v wine64)" ||
    { say "wine64 is missing"; exit 1; }
  say "qswall's hub commands are left out (no libpq for Windows here): qswall.exe says so when asked for them"

  mkdir -p "$out"
  local tree="$out/tree" gtest="$out/googletest"
  local toolchain=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release)
  if ((test)) && [[ ! -f "$gtest/lib/libgtest.a" ]]; then
    say "GoogleTest for Windows, from /usr/src/googletest"
    quiet cmake -S /usr/src/googletest -B "$out/googletest-build" "${toolchain[@]}" -DCMAKE_INSTALL_PREFIX="$gtest"
    quiet ninja -C "$out/googletest-build" install
  fi
  # A wine prefix is made once, before anything runs in it: programs started
  # at once in a prefix that is not there yet would each try to make it. Its
  # wineserver then stays up until the script ends, so the many programs the
  # build and the tests start never race one that is just going away.
  # (Not local: the trap runs when the script ends, after this function.)
  qs_wineserver="${wine%64}server"
  qs_wine_prefixes=()
  wine_prefix() {
    mkdir -p "$1/wine"
    # (A server already up for this prefix says so and is used as it is.)
    WINEPREFIX="$1/wine" "$qs_wineserver" -p 2>/dev/null || true
    qs_wine_prefixes+=("$1/wine")
    # wineboot makes the prefix the first time and starts wine's own
    # services in it every time, here, away from the build's output: started
    # by a program of the build instead, they would hold its output open for
    # as long as the server lives, and the build would wait for them.
    local init=()
    [[ -f "$1/wine/system.reg" ]] || init=(--init)
    WINEPREFIX="$1/wine" WINEDEBUG=-all "$wine" wineboot "${init[@]}" </dev/null >/dev/null 2>&1
  }
  end_wineservers() {
    local prefix
    for prefix in "${qs_wine_prefixes[@]}"; do WINEPREFIX="$prefix" "$qs_wineserver" -k 2>/dev/null || true; done
  }
  trap end_wineservers EXIT

  say "the programs and the kit"
  wine_prefix "$tree"
  quiet cmake -S . -B "$tree" "${toolchain[@]}" -DQS_TESTS="$( ((test)) && echo ON || echo OFF)" -DQS_BENCH=OFF \
    -DQS_WITH_POSTGRESQL=OFF -DQS_WINDOWS_LIBS="$gtest"
  # The build runs each test program under wine to list its tests; one that
  # wine failed to start gets a second try (a real fault fails twice).
  quiet ninja -C "$tree" || quiet ninja -C "$tree"

  # ---- the zip --------------------------------------------------------------------
  local version
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")"
  local name="quipstack-$version-windows-x64"
  local stage="$out/stage" pack="$out/stage/$name"
  rm -rf "$stage" "$out/$name.zip"
  quiet cmake --install "$tree" --prefix "$stage/install"
  local installed="$stage/install" doc="$stage/install/share/doc/quipstack"
  mkdir -p "$pack/docs" "$pack/man" "$pack/kit"
  local windows_dlls='(kernel32|user32|advapi32|ws2_32|mswsock|msvcrt|shell32|shlwapi|ole32|oleaut32|bcrypt|ntdll|rpcrt4|secur32|userenv|iphlpapi)\.dll|api-ms-win-.*'
  local program
  for program in "$installed"/bin/*.exe; do
    cp "$program" "$pack/"
    "$triplet-strip" "$pack/$(basename "$program")"  # as the .deb's programs are
    # Only Windows' own DLLs: nothing that a sysop would have to find.
    local dlls
    dlls="$("$triplet-objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' |
            grep -vxE "$windows_dlls" || true)"
    [[ -z "$dlls" ]] || { say "$(basename "$program") needs $dlls"; exit 1; }
  done
  cp README.md LICENSE "$pack/"
  cp docs/*.md "$pack/docs/"
  # The man pages as text a Windows editor shows (CRLF, no words broken
  # across lines).
  local page
  for page in "$installed"/share/man/man1/*.1.gz; do
    [[ -f "$pack/$(basename "$page" .1.gz).exe" ]] || continue
    gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -rHY=0 -P-cbou 2>/dev/null | sed 's/$/\r/' \
      >"$pack/man/$(basename "$page" .1.gz).txt"
  done
  cp -r "$doc/examples/wall" "$pack/example-wall"
  cp -r "$installed/include" "$installed/lib" "$pack/kit/"
  cp -r "$doc/examples" "$pack/kit/examples"
  rm -rf "$pack/kit/examples/wall"
  local promised
  for promised in quipstack.exe qscfg.exe qswall.exe qsmon.exe qskeys.exe README.md LICENSE docs/windows.md man/quipstack.txt \
                  example-wall/quipstak.cfg kit/include/quipstack/door.h kit/lib/libquipstack_kit.a \
                  kit/lib/cmake/QuipstackDoor/QuipstackDoorConfig.cmake kit/examples/hilo/CMakeLists.txt; do
    [[ -e "$pack/$promised" ]] || { say "the zip would lack $promised"; exit 1; }
  done
  (cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
  say "$out/$name.zip"
  ((test)) || return 0

  # ---- the tests, under wine -------------------------------------------------------
  # Every step runs, and the run fails at the end if any did.
  local failed=()
  say "the tests under wine"
  # Now and then wine fails to start one of many programs started at once
  # (the test fails in no time, with no output): such a test gets a second run.
  ctest --test-dir "$tree" -j 6 --repeat until-pass:2 --output-on-failure || failed+=("the tests")

  say "the example doors, built on the zip's kit"
  local unpacked="$out/unpacked"
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$out/$name.zip")
  local example
  for example in hilo bulletins; do
    local ebuild="$out/example-$example"
    wine_prefix "$ebuild"
    { quiet cmake -S "$unpacked/$name/kit/examples/$example" -B "$ebuild" "${toolchain[@]}" \
        -DCMAKE_PREFIX_PATH="$unpacked/$name/kit" -DQS_WINDOWS_LIBS="$gtest;$unpacked/$name/kit" &&
      { quiet ninja -C "$ebuild" || quiet ninja -C "$ebuild"; } && ctest --test-dir "$ebuild" -j 6 --repeat until-pass:2 --output-on-failure; } ||
      failed+=("the example door $example")
  done

  say "whole calls to the Windows door, beside the Linux door"
  quiet cmake -S . -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQS_TESTS=OFF -DQS_BENCH=OFF \
    -DQS_EXAMPLES=OFF -DQS_WITH_POSTGRESQL=OFF
  quiet ninja -C "$out/linux" quipstack qscfg
  python3 tests/windows/whole_calls.py "$out/linux" "$tree" --wakeups "${QS_WAKEUP_SECONDS:-10}" ||
    failed+=("the whole calls")
  if ((${#failed[@]})); then
    say "FAILED: ${failed[*]}"
    exit 1
  fi
  say "all passed"
}
