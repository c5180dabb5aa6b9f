# The Debian package, made by CPack from the install rules above:
#   cmake --build build --target package     (or: cd build && cpack -G DEB)
# gives build/quipstack_<version>_<arch>.deb installing under /usr.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quipstack)
set(CPACK_PACKAGE_VERSION ${QS_LIBRARY_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quipstack developers")
set(CPACK_PACKAGE_CONTACT "The Quipstack developers <quipstack@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-liner wall door for BBSes, and its door library")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Quipstack is a BBS door: a program that a bulletin-board system starts for
one caller. It shows the caller the last one-liners that earlier callers
left and lets the caller add one. It talks to the caller over a serial
port, a pty, standard input and output or a telnet socket, and shows the
call on the sysop's terminal with a status bar and hot keys.
.
The package also holds the door library it is built on (static archives,
headers, a CMake package and pkg-config files) with a scripted PC for
testing doors, and a guide for door authors.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/quipstack")
# Run-time libraries from the programs themselves. A sysop's machine needs
# nothing more, so nothing is recommended; what a door author needs to build
# on the library (and test a door, and run a hub) is suggested.
# qswall links libpq for its hub commands, so the shared-library scan names
# libpq5 with its version already.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "g++, cmake | pkgconf, libncurses-dev, libgtest-dev, postgresql")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
include(CPack)
