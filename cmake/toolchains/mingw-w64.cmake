# Building the door, its tools and the kit as Windows programs on Debian with
# mingw-w64 (its posix-threads compilers, for std::thread), for the Windows
# BBS packages that start doors:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake \
#         -DQS_WINDOWS_LIBS=<where GoogleTest for Windows is installed>
# scripts/cross-build.sh windows installs the compilers and wine and makes
# the zip. Programs built for Windows (the tests CMake lists, the example
# wall's qscfg) run under wine, in a prefix of the build tree's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QS_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QS_MINGW_TRIPLET}-windres)

# Libraries and headers of mingw only, and of QS_WINDOWS_LIBS: a folder where
# Windows builds of what the tests need are installed (GoogleTest, built from
# Debian's /usr/src/googletest by scripts/cross-build.sh); programs of the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QS_MINGW_TRIPLET})
if(NOT QS_WINDOWS_LIBS)
  set(QS_WINDOWS_LIBS "$ENV{QS_WINDOWS_LIBS}")
endif()
if(QS_WINDOWS_LIBS)
  # The toolchain file is read again for every try-compile: pass it on.
  set(ENV{QS_WINDOWS_LIBS} "${QS_WINDOWS_LIBS}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${QS_WINDOWS_LIBS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only Windows .pc files (none on a plain Debian), so the
# build machine's libpq and libvterm are not taken for Windows ones.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/${QS_MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# wine64 runs 64-bit programs directly (a plain `wine` may be a wine32 of
# another CPU where foreign architectures are enabled). Its prefix lives in
# the build tree, so builds do not share one and a clean build starts clean.
find_program(QS_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(NOT QS_WINE64)
  find_program(QS_WINE64 NAMES wine64)
endif()
if(QS_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all ${QS_WINE64})
endif()
