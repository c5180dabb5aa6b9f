# Makes the installed copy of a public header: its includes of the library's
# own headers ("door/...", "platform/...", "kit/...") become
# "quipstack/door/..." and so on, so that an installed header never picks up
# a door's own header of the same name (a door's platform/ folder, say).
#   cmake -DIN=<header in the tree> -DOUT=<copy to install> -P installed_header.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "(#[ \t]*include[ \t]*\")(door|platform|kit)/" "\\1quipstack/\\2/" text "${text}")
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
