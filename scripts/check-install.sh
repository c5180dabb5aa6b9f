#!/usr/bin/env bash
# Checks what a sysop and a door author get from an install:
#  - `cmake --install` of the given build tree into a scratch prefix holds
#    every program with its man page, and every page renders without warnings;
#  - the door library's reference documents every public name (Doxygen warns
#    of none) and shows include lines as a door writes them;
#  - the installed headers include only each other and the system's, and all
#    of them compile together with common C, POSIX and curses headers;
#  - the library says its version (2.0) through pkg-config and its CMake
#    package, which answers a door asking for 2.0 and one asking for 1;
#  - a door on the new face (only include/ on the path) with its own Text,
#    Bell and pc builds, strict, through CMake and pkg-config;
#  - the guide's first door and the example doors, copied out of the tree,
#    build against the installed library with find_package and pass their
#    tests (one is a call on a pty),
#    and so do the bulletin reader and the visitor book as they were written
#    on the 1.1 library (the visitor book includes every 1.1 header and uses
#    every 1.1 name) and High-Low as it was written on the kit before 2.0
#    (tests/doors/hilo-kit-1.1, kept unchanged);
#  - the .deb builds, lintian finds no errors in it, and its programs run
#    from a scratch root, and the example door builds on the library in it.
# Usage: scripts/check-install.sh [build-dir]    (default: build)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/qs-check-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "check-install: $*" >&2; exit 1; }

echo "check-install: install into a scratch prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -x "$prefix/bin/quipstack" ]] || fail "no quipstack installed"
for program in "$prefix"/bin/*; do
  name="$(basename "$program")"
  [[ -f "$prefix/share/man/man1/$name.1.gz" ]] || fail "$name has no man page (add man/$name.1.scd)"
done

echo "check-install: man pages"
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [[ -z "$warnings" ]] || fail "$(basename "$page"): $warnings"
  echo "  $(basename "$page" .1.gz): $(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | sed -n '4p' | sed 's/^ *//')"
done

if command -v doxygen >/dev/null; then
  [[ -f "$prefix/share/doc/quipstack/reference/index.html" ]] || fail "the door library's reference is not installed"
  # Every public name documented: Doxygen's warnings are the check.
  warnings="$build/reference/warnings.txt"
  if [[ -s "$warnings" ]]; then
    sed "s|$build/installed-headers/||" "$warnings" | head -n 40 >&2
    fail "the reference has $(wc -l < "$warnings") warnings (above): document the names it lists"
  fi
  grep -q '#include &lt;quipstack/door/setup/door_state.h&gt;' "$prefix/share/doc/quipstack/reference/structquipstack_1_1DoorState.html" ||
    fail "the reference does not show the include line a door writes"
fi

echo "check-install: installed headers"
include="$prefix/include/quipstack"
while IFS= read -r -d '' header; do
  while IFS= read -r line; do
    quoted="$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$line")"
    angled="$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' <<<"$line")"
    if [[ -n "$quoted" && ! -f "$prefix/include/$quoted" ]]; then
      fail "${header#"$include"/} includes $quoted, which is not installed"
    fi
    if [[ "$angled" =~ curses|gtest|gmock ]]; then
      fail "${header#"$include"/} includes <$angled>"
    fi
  done < <(grep '#[[:space:]]*include' "$header")
done < <(find "$include" -name '*.h' -print0)

pc_dir="$(dirname "$(find "$prefix" -name quipstack-door.pc | head -n 1)")"
{
  echo "// Every installed header at once."
  (cd "$prefix/include" && find quipstack -name '*.h' | sort | sed 's|.*|#include <&>|')
  echo "#include \"$root/cmake/public_headers_check.inc\""
} > "$work/all_headers.cpp"
# shellcheck disable=SC2046
c++ -std=c++20 -Wall -Wextra -Werror -o "$work/all_headers" "$work/all_headers.cpp" \
  $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs quipstack-scripted-pc)
"$work/all_headers" >/dev/null

echo "check-install: each installed header alone, strict, in C++20 and C++23"
cflags="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags quipstack-scripted-pc)"
[[ "$cflags" != *-std=* ]] || fail "pkg-config sets the language standard: $cflags"
libs="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --libs quipstack-door)"
[[ "$libs" == *-ltinfo* ]] || fail "pkg-config lacks tinfo: $libs"
export cflags
(cd "$prefix/include" && find quipstack -name '*.h' | sort) |
  xargs -P "$(nproc 2>/dev/null || echo 2)" -I{} sh -c '
    for std in c++20 c++23; do
      printf "#include <%s>\n" "{}" |
        c++ -std=$std -Wall -Wextra -Wpedantic -Wconversion -Werror $cflags -x c++ -fsyntax-only - ||
        { echo "check-install: {} does not compile alone in $std" >&2; exit 255; }
    done' || fail "an installed header does not compile alone"

echo "check-install: the library's version"
for name in quipstack quipstack-testing quipstack-door quipstack-scripted-pc quipstack-kit quipstack-kit-testing; do
  version="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --modversion "$name")"
  [[ "$version" == 2.0 ]] || fail "pkg-config says $name is $version, not 2.0"
done
grep -q '^#define QUIPSTACK_DOOR_VERSION "2.0"$' "$include/door/version.h" || fail "the version macro does not say 2.0"
for asked in 2.0 1 1.1; do
  mkdir -p "$work/find-$asked"
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(find_%s CXX)\nfind_package(QuipstackDoor %s CONFIG REQUIRED)\nmessage(STATUS "found QuipstackDoor ${QuipstackDoor_VERSION}")\n' \
    "${asked//./_}" "$asked" > "$work/find-$asked/CMakeLists.txt"
  found="$(cmake -S "$work/find-$asked" -B "$work/find-$asked/build" -DCMAKE_PREFIX_PATH="$prefix" 2>&1)" ||
    fail "find_package(QuipstackDoor $asked REQUIRED) failed: $found"
  [[ "$found" == *"found QuipstackDoor 2.0"* ]] || fail "find_package(QuipstackDoor $asked) did not find 2.0"
done
printf 'cmake_minimum_required(VERSION 3.20)\nproject(find_later CXX)\nfind_package(QuipstackDoor 2.1 CONFIG REQUIRED)\n' \
  > "$work/find-2.0/CMakeLists.txt"
if cmake -S "$work/find-2.0" -B "$work/find-later" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package(QuipstackDoor 2.1) found 2.0"
fi

echo "check-install: a door with a platform/ folder of its own, in C++20 and C++23"
for std in 20 23; do
  cmake -S tests/fixtures/own_platform_door -B "$work/own-platform-$std" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DDOOR_STANDARD="$std" >/dev/null
  ninja -C "$work/own-platform-$std" >/dev/null || fail "the door with its own platform/ does not build in C++$std"
done
# shellcheck disable=SC2046
c++ -std=c++23 -I tests/fixtures/own_platform_door -o "$work/own-platform-pkg" tests/fixtures/own_platform_door/main.cpp \
  tests/fixtures/own_platform_door/new_face.cpp tests/fixtures/own_platform_door/new_face_kit.cpp -Wall -Wextra -Werror \
  $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs quipstack) || fail "the door does not build through pkg-config"

echo "check-install: the doors, built outside the tree against the install"
# The guide's first door, the two example doors, and the doors as they were
# written before 2.0, unchanged: the bulletin reader and the visitor book on
# the 1.1 library, High-Low on the kit of 1.1.
for door in tests/fixtures/first_door examples/bulletins examples/hilo tests/doors/bulletins-1.1 tests/doors/visits-1.1 \
  tests/doors/hilo-kit-1.1; do
  name="$(basename "$door")"
  echo "check-install:   $door"
  cp -r "$door" "$work/$name"
  cmake -S "$work/$name" -B "$work/$name-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  ninja -C "$work/$name-build" >/dev/null
  ctest --test-dir "$work/$name-build" --output-on-failure
done

echo "check-install: the Debian package"
scripts/build-deb.sh
deb="$(ls build-deb/*.deb | head -n 1)"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
lintian --fail-on error "$deb"
dpkg-deb -f "$deb" Depends | grep -qw libpq5 || fail "the .deb does not depend on libpq5 (qswall's hub)"
dpkg -x "$deb" "$work/root"
"$work/root/usr/bin/qscfg" --help >/dev/null
# The packaged door runs from the scratch root and says its version.
version="$("$work/root/usr/bin/quipstack" --version </dev/null)" || fail "quipstack --version failed"
echo "check-install: the packaged door says: $version"
[[ "$version" == "Quipstack "* ]] || fail "quipstack --version printed '$version'"
# The library in the package serves a door as the one from source does.
cmake -S "$work/bulletins" -B "$work/bulletins-deb" -G Ninja -DCMAKE_PREFIX_PATH="$work/root/usr" >/dev/null
ninja -C "$work/bulletins-deb" >/dev/null
"$work/bulletins-deb/bulletins_test" --gtest_brief=1
for program in "$work"/root/usr/bin/*; do
  [[ -f "$work/root/usr/share/man/man1/$(basename "$program").1.gz" ]] || fail "the .deb lacks the man page of $(basename "$program")"
done

echo "check-install: all passed"
