# What `cmake --install` puts where: the programs and their man pages, the
# door library (static archives, public headers under include/quipstack/, a
# CMake package and pkg-config files), the documentation and an example wall.
# Included at the end of the top-level CMakeLists.txt.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(NOT DEFINED CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS)
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

set(QS_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/quipstack)
set(QS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuipstackDoor)
set(QS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quipstack)

# ---- programs ----------------------------------------------------------------
# A new tool is one more word here; those not built in this tree are skipped.
set(QS_PROGRAMS quipstack qscfg qskeys qsmon qswall)
set(QS_INSTALLED_PROGRAMS)
foreach(program IN LISTS QS_PROGRAMS)
  if(TARGET ${program})
    list(APPEND QS_INSTALLED_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${QS_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# ---- the library ---------------------------------------------------------------
# The door (door/), the real PC under it (platform/) and the scripted PC for
# a door's tests. Installed, the headers are <quipstack/door/...> and so on
# under include/; these targets put include/quipstack/compat-1.1/ on the
# path too, so a door written for 1.1 with "door/door.h" builds as it did. In this tree the
# installed copies of the headers (installed-headers/quipstack/...) serve
# <quipstack/door.h> and the other names a new door writes.
set_target_properties(qs_door PROPERTIES OUTPUT_NAME quipstack_door EXPORT_NAME door)
set_target_properties(qs_pc PROPERTIES OUTPUT_NAME quipstack_pc EXPORT_NAME pc)
set_target_properties(qs_scripted_pc PROPERTIES OUTPUT_NAME quipstack_scripted_pc EXPORT_NAME scripted_pc)
# The door author's layer (kit/) over the library, and its fixture for a
# door's tests on the scripted PC.
set_target_properties(qs_kit PROPERTIES OUTPUT_NAME quipstack_kit EXPORT_NAME kit)
set_target_properties(qs_kit_testing PROPERTIES OUTPUT_NAME quipstack_kit_testing EXPORT_NAME kit_testing)
foreach(lib qs_door qs_pc qs_scripted_pc qs_kit qs_kit_testing)
  set_property(TARGET ${lib} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
               "$<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>" "$<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/installed-headers>"
               "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>"
               "$<INSTALL_INTERFACE:${QS_INCLUDE_DIR}/compat-1.1>")
  # The library needs C++20; a door may use a later standard.
  target_compile_features(${lib} INTERFACE cxx_std_20)
endforeach()
# The archives need what the PC links (ncursesw, threads) from whoever links
# them: in this tree as found here, once installed by the library's name
# (libncursesw.so becomes ncursesw), so the package does not depend on
# where this machine keeps it.
get_target_property(_qs_pc_links qs_pc INTERFACE_LINK_LIBRARIES)
set(_qs_pc_interface)
foreach(item IN LISTS _qs_pc_links)
  set(bare "${item}")
  if(bare MATCHES "^\\$<LINK_ONLY:(.*)>$")
    set(bare "${CMAKE_MATCH_1}")
  endif()
  if(bare MATCHES "^/.*/lib([^/]+)\\.(so|a)$")
    set(bare "${CMAKE_MATCH_1}")
  endif()
  list(APPEND _qs_pc_interface "$<BUILD_INTERFACE:${item}>" "$<INSTALL_INTERFACE:$<LINK_ONLY:${bare}>>")
endforeach()
set_property(TARGET qs_pc PROPERTY INTERFACE_LINK_LIBRARIES ${_qs_pc_interface})

# The public headers: the whole door library, the seam, the file helpers a
# door's data files need and the scripted PC. The rest of platform/ is the
# real PC's inside and stays out.
file(GLOB_RECURSE QS_PUBLIC_DOOR_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} door/*.h)
# A *_hooks.h header holds what only the library's own tests reach; the
# setup room's sinks are filled in by the start-up, and the library's own
# working state (door_internals.h) is the library's: no door reaches them.
list(FILTER QS_PUBLIC_DOOR_HEADERS EXCLUDE REGEX "(_hooks|/setup_sinks|/door_internals)\\.h$")
# The seam carries no device state, so nothing of the real PC comes along;
# the scripted PC keeps its screen to itself (a door's tests read its rows).
set(QS_PUBLIC_PLATFORM_HEADERS platform/pc.h platform/global_pc_name.h platform/replaced_names.h platform/call_records.h platform/files/files.h platform/files/unique_fd.h
    platform/scripted_pc.h)
# The kit's headers, less the way into its data files that only its own
# tests take.
file(GLOB_RECURSE QS_PUBLIC_KIT_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} kit/*.h)
list(FILTER QS_PUBLIC_KIT_HEADERS EXCLUDE REGEX "_hooks\\.h$")
set(QS_PUBLIC_HEADERS ${QS_PUBLIC_DOOR_HEADERS} ${QS_PUBLIC_PLATFORM_HEADERS} ${QS_PUBLIC_KIT_HEADERS})
set(QS_INSTALLED_HEADERS_DIR ${CMAKE_BINARY_DIR}/installed-headers/quipstack)
set(_qs_installed_headers)
foreach(header IN LISTS QS_PUBLIC_HEADERS)
  get_filename_component(dir ${header} DIRECTORY)
  set(copy ${QS_INSTALLED_HEADERS_DIR}/${header})
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QS_INSTALLED_HEADERS_DIR}/${dir}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${header} -DOUT=${copy} -P ${CMAKE_SOURCE_DIR}/cmake/installed_header.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${header} ${CMAKE_SOURCE_DIR}/cmake/installed_header.cmake VERBATIM)
  list(APPEND _qs_installed_headers ${copy})
  install(FILES ${copy} DESTINATION ${QS_INCLUDE_DIR}/${dir})
endforeach()
# The one header of the new face, <quipstack/door.h>.
add_custom_command(OUTPUT ${QS_INSTALLED_HEADERS_DIR}/door.h
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/cmake/door_umbrella.h ${QS_INSTALLED_HEADERS_DIR}/door.h
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/door_umbrella.h VERBATIM)
list(APPEND _qs_installed_headers ${QS_INSTALLED_HEADERS_DIR}/door.h)
install(FILES ${QS_INSTALLED_HEADERS_DIR}/door.h DESTINATION ${QS_INCLUDE_DIR})
add_custom_target(installed_headers ALL DEPENDS ${_qs_installed_headers})

# The header names of 1.1 ("door/door.h", "kit/kit.h", "platform/pc.h"):
# include/quipstack/compat-1.1/, on the path of the 1.1 targets and
# pkg-config files, holds a forwarding header for each, which also brings
# the library's names to the top level as 1.1 did. The headers 1.1 had that
# have since moved or gone are written by hand in cmake/compat-1.1/.
set(QS_COMPAT_DIR ${CMAKE_BINARY_DIR}/compat-1.1)
set(QS_COMPAT_INCLUDE_DIR ${QS_INCLUDE_DIR}/compat-1.1)
foreach(header IN LISTS QS_PUBLIC_HEADERS)
  if(header MATCHES "^(door/global_names|platform/global_pc_name|platform/replaced_names|door/version)\\.h$")
    continue()
  endif()
  if(header MATCHES "^platform/")
    set(names platform/global_pc_name.h)
  else()
    set(names door/global_names.h)
  endif()
  file(CONFIGURE OUTPUT ${QS_COMPAT_DIR}/${header} @ONLY CONTENT
"// \"${header}\" as a door written for 1.1 includes it: the header below and,
// unless QUIPSTACK_NO_GLOBAL_NAMES is defined, the library's names at the top
// level. A new door includes <quipstack/door.h> and names quipstack:: (see
// \"Moving from 1.1\" in the door author's guide).
#pragma once

#include <quipstack/${header}>
#include <quipstack/${names}>
")
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${QS_COMPAT_DIR}/${header} DESTINATION ${QS_COMPAT_INCLUDE_DIR}/${dir})
endforeach()
install(DIRECTORY cmake/compat-1.1/ DESTINATION ${QS_COMPAT_INCLUDE_DIR})
foreach(lib qs_door qs_pc qs_scripted_pc qs_kit qs_kit_testing)
  add_dependencies(${lib} installed_headers)
endforeach()

install(TARGETS qs_door qs_pc qs_scripted_pc qs_kit qs_kit_testing EXPORT QuipstackDoorTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT QuipstackDoorTargets NAMESPACE Quipstack:: DESTINATION ${QS_CMAKE_DIR})
configure_package_config_file(cmake/QuipstackDoorConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QuipstackDoorConfig.cmake INSTALL_DESTINATION ${QS_CMAKE_DIR})
# 2.0 answers a door that asks for 1 too: written here rather than by
# write_basic_package_version_file, whose rules know no such promise.
configure_file(cmake/QuipstackDoorConfigVersion.cmake.in ${CMAKE_BINARY_DIR}/QuipstackDoorConfigVersion.cmake @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/QuipstackDoorConfig.cmake ${CMAKE_BINARY_DIR}/QuipstackDoorConfigVersion.cmake
        DESTINATION ${QS_CMAKE_DIR})

# The .pc files find the prefix from where they lie, so the same files serve
# an install under /usr/local, /usr (the .deb) or a scratch prefix.
file(RELATIVE_PATH QS_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
# What the PC links beside the archives: on Windows Winsock and the shell,
# all linked in as the programs are; elsewhere curses.
if(WIN32)
  list(TRANSFORM QS_MACHINE_LINK PREPEND -l OUTPUT_VARIABLE _qs_pc_machine_libs)
  string(JOIN " " QS_PC_MACHINE_LIBS -static ${_qs_pc_machine_libs} -pthread)
else()
  set(QS_PC_MACHINE_LIBS "-lncursesw -ltinfo -pthread")
endif()
foreach(pc_name quipstack quipstack-testing quipstack-door quipstack-scripted-pc quipstack-kit quipstack-kit-testing)
  configure_file(cmake/${pc_name}.pc.in ${CMAKE_BINARY_DIR}/${pc_name}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc_name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# Every public header at once, next to the common C, POSIX and curses
# headers a door may also include: their names must not clash.
set(QS_HEADER_CHECK ${CMAKE_BINARY_DIR}/public_headers_check.cpp)
set(_qs_check_text "// Made by cmake/Install.cmake: every public header of the door library.\n")
foreach(header IN LISTS QS_PUBLIC_HEADERS)
  string(APPEND _qs_check_text "#include \"${header}\"\n")
endforeach()
string(APPEND _qs_check_text "#include \"${CMAKE_SOURCE_DIR}/cmake/public_headers_check.inc\"\n")
file(CONFIGURE OUTPUT ${QS_HEADER_CHECK} CONTENT "${_qs_check_text}")
# Each public header alone (twice, for its guard), and none that includes a
# header the install leaves out: a door author's build sees only these.
set(_qs_alone_sources)
foreach(header IN LISTS QS_PUBLIC_HEADERS)
  string(MAKE_C_IDENTIFIER "${header}" _qs_id)
  set(_qs_alone ${CMAKE_BINARY_DIR}/public_headers_alone/${_qs_id}.cpp)
  file(CONFIGURE OUTPUT ${_qs_alone} CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
  list(APPEND _qs_alone_sources ${_qs_alone})
  file(STRINGS ${CMAKE_SOURCE_DIR}/${header} _qs_includes REGEX "^#include \"")
  list(FILTER _qs_includes EXCLUDE REGEX "// the library's own build")
  foreach(line IN LISTS _qs_includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT included IN_LIST QS_PUBLIC_HEADERS)
      message(SEND_ERROR "${header} includes ${included}, which is not installed")
    endif()
  endforeach()
endforeach()
add_library(public_headers_alone OBJECT ${_qs_alone_sources})
target_include_directories(public_headers_alone PRIVATE ${CMAKE_SOURCE_DIR})

if(QS_TESTS)
  add_executable(public_headers_check ${QS_HEADER_CHECK})
  target_include_directories(public_headers_check PRIVATE ${CURSES_INCLUDE_DIRS})
  target_link_libraries(public_headers_check PRIVATE qs_door qs_scripted_pc qs_kit_testing ${CURSES_LIBRARIES})
  add_test(NAME public_headers_check COMMAND public_headers_check)
endif()

# ---- man pages -------------------------------------------------------------------
# One scdoc source per program, man/<program>.1.scd, turned into roff here.
find_program(SCDOC scdoc)
file(GLOB QS_MAN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1.scd)
set(QS_MAN_PAGES)
if(SCDOC)
  foreach(src IN LISTS QS_MAN_SOURCES)
    get_filename_component(page ${src} NAME_WLE)
    set(out ${CMAKE_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${out} ${out}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${SCDOC} < ${src} > ${out}
      COMMAND gzip -9n < ${out} > ${out}.gz
      DEPENDS ${src} VERBATIM)
    list(APPEND QS_MAN_PAGES ${out})
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${QS_MAN_PAGES})
else()
  message(WARNING "scdoc not found: the man pages are not built or installed")
endif()

# ---- the reference ----------------------------------------------------------------
# HTML made by Doxygen from the comments of the public headers, with the
# guide as its first page, installed beside the guide.
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  set(DOXYGEN_PROJECT_NAME "Quipstack door library")
  set(DOXYGEN_PROJECT_NUMBER ${QS_LIBRARY_VERSION})
  set(DOXYGEN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/reference)
  set(DOXYGEN_GENERATE_HTML YES)
  set(DOXYGEN_GENERATE_LATEX NO)
  set(DOXYGEN_EXTRACT_ALL NO)
  set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
  set(DOXYGEN_QT_AUTOBRIEF YES)
  set(DOXYGEN_DISTRIBUTE_GROUP_DOC YES)
  set(DOXYGEN_FULL_PATH_NAMES YES)
  # Made from the installed copies, so that a page's include line is the one
  # a door writes (<quipstack/kit/menu.h>).
  set(DOXYGEN_STRIP_FROM_PATH ${CMAKE_BINARY_DIR}/installed-headers)
  set(DOXYGEN_STRIP_FROM_INC_PATH ${CMAKE_BINARY_DIR}/installed-headers)
  set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${CMAKE_SOURCE_DIR}/docs/door-guide.md)
  set(DOXYGEN_HTML_TIMESTAMP NO)
  set(DOXYGEN_QUIET YES)
  set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
  set(DOXYGEN_WARN_LOGFILE ${CMAKE_BINARY_DIR}/reference/warnings.txt)
  set(DOXYGEN_SEARCHENGINE NO)
  # The pages show what a door may use, not the headers' whole text.
  set(DOXYGEN_VERBATIM_HEADERS NO)
  set(_qs_reference_inputs)
  foreach(header IN LISTS QS_PUBLIC_HEADERS)
    list(APPEND _qs_reference_inputs ${QS_INSTALLED_HEADERS_DIR}/${header})
  endforeach()
  doxygen_add_docs(reference ${QS_INSTALLED_HEADERS_DIR}/door.h ${_qs_reference_inputs}
                   ${CMAKE_SOURCE_DIR}/docs/door-guide.md ALL
                   COMMENT "The door library's reference")
  add_dependencies(reference installed_headers)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/reference/html/ DESTINATION ${QS_DOC_DIR}/reference)
else()
  message(STATUS "doxygen not found: the door library's reference is not built or installed")
endif()

# ---- documentation and an example wall ---------------------------------------------
install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${QS_DOC_DIR})
# Every guide in docs/, under the names the README's links give.
file(GLOB QS_GUIDES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${QS_GUIDES} DESTINATION ${QS_DOC_DIR}/docs)
# Debian looks for the licence and the changes under these names.
install(FILES LICENSE DESTINATION ${QS_DOC_DIR} RENAME copyright)
configure_file(cmake/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n < ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${QS_DOC_DIR})
# A wall directory to copy: a configuration made by qscfg and a header.
set(QS_EXAMPLE_WALL ${CMAKE_BINARY_DIR}/example-wall)
# Made now as well: Makefile generators enter the working directory before the
# command's first step could create it.
file(MAKE_DIRECTORY ${QS_EXAMPLE_WALL})
add_custom_command(OUTPUT ${QS_EXAMPLE_WALL}/quipstak.cfg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QS_EXAMPLE_WALL}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${QS_EXAMPLE_WALL}/quipstak.cfg
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:qscfg> new "Title=The Quipstack wall" CentreHeader=yes LineColour=11
  WORKING_DIRECTORY ${QS_EXAMPLE_WALL}
  DEPENDS qscfg VERBATIM)
add_custom_target(example_wall ALL DEPENDS ${QS_EXAMPLE_WALL}/quipstak.cfg)
install(FILES ${QS_EXAMPLE_WALL}/quipstak.cfg examples/wall/qsheader.ans examples/wall/README
        DESTINATION ${QS_DOC_DIR}/examples/wall)
# Two doors on the kit, as source for door authors to start from.
install(DIRECTORY examples/bulletins examples/hilo DESTINATION ${QS_DOC_DIR}/examples
        PATTERN "build*" EXCLUDE)

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
