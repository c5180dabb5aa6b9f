# Cross-compiling on Debian with its cross toolchains, for the machines many
# BBSes run on (a Raspberry Pi: arm64 or armhf). The target's libraries come
# from Debian's multiarch -dev packages (libncurses-dev:arm64 and so on);
# scripts/cross-build.sh installs them and passes the triplet:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/debian-cross.cmake \
#         -DQS_CROSS_TRIPLET=aarch64-linux-gnu
# Programs built for the target (the tests CMake lists) run under qemu-user.
if(NOT QS_CROSS_TRIPLET)
  set(QS_CROSS_TRIPLET "$ENV{QS_CROSS_TRIPLET}")
endif()
if(NOT QS_CROSS_TRIPLET)
  message(FATAL_ERROR "set QS_CROSS_TRIPLET, for example aarch64-linux-gnu or arm-linux-gnueabihf")
endif()
# The toolchain file is read again for every try-compile: pass the triplet on.
set(ENV{QS_CROSS_TRIPLET} "${QS_CROSS_TRIPLET}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QS_CROSS_TRIPLET)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" _qs_cpu "${QS_CROSS_TRIPLET}")
if(_qs_cpu STREQUAL "aarch64")
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(_qs_qemu qemu-aarch64)
  set(_qs_deb_arch arm64)
elseif(_qs_cpu STREQUAL "arm")
  set(CMAKE_SYSTEM_PROCESSOR armv7l)
  set(_qs_qemu qemu-arm)
  set(_qs_deb_arch armhf)
else()
  message(FATAL_ERROR "no Debian cross set-up known for ${QS_CROSS_TRIPLET}")
endif()

set(CMAKE_C_COMPILER ${QS_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QS_CROSS_TRIPLET}-g++)
# pkg-config looks only at the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${QS_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_LIBRARY_ARCHITECTURE ${QS_CROSS_TRIPLET})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_qs_deb_arch})

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QS_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(_qs_qemu_path ${_qs_qemu})
if(_qs_qemu_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_qs_qemu_path})
endif()
