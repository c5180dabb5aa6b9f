# Makes the installed copy of a public header: its includes of the library's
# own headers ("door/...", "platform/...", "kit/...") become
# "quipstack/door/..." and so on, so that an installed header never picks up
# a door's own header of the same name (a door's platform/ folder, say), and
# the includes that bring the library's names to the top level for 1.1 doors
# go: under <quipstack/...> the names stay in namespace quipstack, and only
# the 1.1 header names (the forwarding headers of compat-1.1/) bring them.
#   cmake -DIN=<header in the tree> -DOUT=<copy to install> -P installed_header.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "#[ \t]*include[ \t]*\"(door/global_names|platform/global_pc_name)\\.h\"[^\n]*\n" "" text "${text}")
# What only the library's own build sees (QUIPSTACK_BUILDING_LIBRARY, never
# defined for a door) goes too, so no installed header names a header that
# is not installed: the lines from "#if ... // the library's own build" to
# its "#else", and its "#endif".
string(REGEX REPLACE "#if defined\\(QUIPSTACK_BUILDING_LIBRARY\\)  // the library's own build[^\n]*\n([^#]|#[^e])*#else  // the library's own build\n" "" text "${text}")
string(REGEX REPLACE "#endif  // the library's own build\n" "" text "${text}")
string(REGEX REPLACE "(#[ \t]*include[ \t]*\")(door|platform|kit)/" "\\1quipstack/\\2/" text "${text}")
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
