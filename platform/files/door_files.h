// Opening the files of the door's directory (the configuration, the wall and
// its lock, the header, the drop files, the chat log) in a directory that
// other users may write to. A symbolic link is followed only when the door's
// user or root owns it, as the kernel does for links in sticky directories,
// so the sysop's own link to a shared wall works and a link planted by
// someone else leads nowhere. Only regular files are used: a device, FIFO,
// socket or directory of that name is refused, and opening it cannot block.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace quipstack::pc {

// Where the name leads: the name itself when no part of it is a link, else
// the path with every link on the way (a directory's as well as the last
// part's) replaced by what it names. False with the reason when one of those
// links belongs to someone else (or they loop).
bool ResolveDoorFile(const std::string& name, std::string& path, std::string& why);

// Opens a file of the door's directory with open(2) flags (O_RDONLY,
// O_WRONLY or O_RDWR, with O_CREAT, O_EXCL, O_APPEND or O_TRUNC). A file it
// creates gets the mode less the umask and less what the directory does not
// grant. The descriptor blocks as usual once open. -1 with errno on failure;
// a refused link or a file that is not a regular one gives EACCES and the
// reason is said in the PC's log, or put in *refused when that is given (for
// the log's own file, which cannot say it to itself).
int OpenDoorFile(const std::string& name, int flags, mode_t mode = 0666, std::string* refused = nullptr);
// The same as a stream, with an fopen mode ("rb", "r+b", "ab", "wb", "wbx").
std::FILE* OpenDoorStream(const std::string& name, const char* mode);
// The whole of such a file, opened the same way; false with errno set when
// it cannot be opened or a read fails (bytes then holds what was read).
bool ReadDoorFile(const std::string& name, std::string& bytes);

// Cuts an open stream's file to size bytes, through its descriptor (never
// by name, which may lead elsewhere by now).
bool TruncateStream(std::FILE* file, long size);

// The permissions of a file created at path: the wanted bits less the umask
// and less what the directory that holds it does not grant.
mode_t NewFileMode(const std::string& path, mode_t wanted);
// The permission bits of the directory that holds path.
mode_t DirectoryGrants(const std::string& path);

// Writes all of data to the descriptor, again after an interruption; false
// when the file takes no more (a full disk, a closed descriptor).
bool WriteAll(int fd, const char* data, size_t size);

}  // namespace quipstack::pc
