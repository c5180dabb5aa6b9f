/*
 * Gives an open file the access rights of another. The source's ACL, or three entries made from
 * its mode, is rewritten for the owner and group the target really has, then stored as a plain
 * mode when three entries are enough and as an ACL otherwise. The change of owner comes first,
 * because the entries depend on how it went and because it may clear set-id bits that the mode
 * puts back.
 */
#include "platform/files/posix/file_rights.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quipstack::pc {

namespace {

// An access ACL as the kernel keeps it in "system.posix_acl_access".
constexpr const char* kAclName = "system.posix_acl_access";
constexpr uint32_t kAclVersion = 2;
// The values rise in the order the entries are stored in, which the sort in Carried relies on.
enum AclTag : uint16_t { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20 };
constexpr uint16_t kRead = 4, kWrite = 2, kExecute = 1;

struct AclEntry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;
};

// Four bytes of version, then eight per entry. Bytes that are too short or of another version give
// no entries, which sends AccessEntries to the mode instead.
std::vector<AclEntry> ParseAcl(const std::string& bytes) {
  std::vector<AclEntry> entries;
  if (bytes.size() < 4) return entries;
  uint32_t version = 0;
  std::memcpy(&version, bytes.data(), 4);
  if (version != kAclVersion) return entries;
  for (size_t at = 4; at + 8 <= bytes.size(); at += 8) {
    AclEntry e{};
    std::memcpy(&e.tag, bytes.data() + at, 2);
    std::memcpy(&e.perm, bytes.data() + at + 2, 2);
    std::memcpy(&e.id, bytes.data() + at + 4, 4);
    entries.push_back(e);
  }
  return entries;
}

std::string EncodeAcl(const std::vector<AclEntry>& entries) {
  std::string bytes(4 + 8 * entries.size(), '\0');
  std::memcpy(bytes.data(), &kAclVersion, 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(bytes.data() + 4 + 8 * i, &entries[i].tag, 2);
    std::memcpy(bytes.data() + 4 + 8 * i + 2, &entries[i].perm, 2);
    std::memcpy(bytes.data() + 4 + 8 * i + 4, &entries[i].id, 4);
  }
  return bytes;
}

// The file's access ACL, or its mode's three entries when it has none.
std::vector<AclEntry> AccessEntries(const std::string& path, const struct stat& st) {
  std::string bytes(1024, '\0');
  for (;;) {
    const ssize_t n = ::getxattr(path.c_str(), kAclName, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.resize(static_cast<size_t>(n));
      break;
    }
    // ERANGE means the ACL is larger than the buffer, which grows fourfold from 1024 bytes to at
    // most 4 MiB. After another error, such as a file without an ACL, the mode is used.
    if (errno != ERANGE || bytes.size() > (1u << 20)) {
      bytes.clear();
      break;
    }
    bytes.resize(bytes.size() * 4);
  }
  std::vector<AclEntry> entries = ParseAcl(bytes);
  if (!entries.empty()) return entries;
  // Mode 0640 gives 6 for the owner, 4 for the group and 0 for others.
  const auto bits = [&](int shift) { return static_cast<uint16_t>((st.st_mode >> shift) & 7); };
  return {{kUserObj, bits(6), 0}, {kGroupObj, bits(3), 0}, {kOther, bits(0), 0}};
}

// What this process may do with the file at path.
uint16_t MyRights(const std::string& path) {
  // AT_EACCESS asks for the effective user and group, the ones that opening the file would be
  // judged by.
  uint16_t perm = 0;
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) perm |= kRead;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) perm |= kWrite;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) perm |= kExecute;
  return perm;
}

// The target's entries from the source's, for a target of `target`'s owner
// and group.
std::vector<AclEntry> Carried(const std::vector<AclEntry>& source_entries, const std::string& path,
                              const struct stat& source, const struct stat& target, RightsCopy how) {
  // For kWritersOnly, rw- stays rw- while r-x becomes nothing: a reader who cannot write gets no
  // access at all.
  const auto rights = [how](uint16_t effective) -> uint16_t {
    if (how == RightsCopy::kSame) return effective;
    return (effective & kWrite) ? (kRead | kWrite) : 0;
  };
  // Without a mask entry nothing is held back.
  uint16_t mask = 7;
  for (const AclEntry& e : source_entries) {
    if (e.tag == kMask) mask = e.perm;
  }
  const bool same_owner = target.st_uid == source.st_uid;
  const bool same_group = target.st_gid == source.st_gid;
  // The target's group had, as a group, what its own entry gave it, or else
  // only what others had.
  uint16_t target_group = 0;
  for (const AclEntry& e : source_entries) {
    if (e.tag == kOther) target_group = e.perm;
  }
  for (const AclEntry& e : source_entries) {
    if (e.tag == kGroup && e.id == target.st_gid) target_group = e.perm & mask;
  }
  std::vector<AclEntry> out;
  for (const AclEntry& e : source_entries) {
    // The old mask is worked into each entry it limits, so rw- under a mask of r-- is carried as
    // r--. A new mask is made below if one is needed.
    if (e.tag == kMask) continue;
    const bool masked = e.tag == kUser || e.tag == kGroupObj || e.tag == kGroup;
    const uint16_t perm = rights(masked ? e.perm & mask : e.perm);
    // Say user 1000 owns a 0640 file and the copy stays with user 1001, who reads it through the
    // group. The copy's owner entry becomes r--, and 1000 is named with rw-.
    if (e.tag == kUserObj && !same_owner) {
      out.push_back({kUserObj, rights(MyRights(path)), 0});
      out.push_back({kUser, perm, static_cast<uint32_t>(source.st_uid)});
    } else if (e.tag == kGroupObj && !same_group) {
      out.push_back({kGroupObj, rights(target_group), 0});
      out.push_back({kGroup, perm, static_cast<uint32_t>(source.st_gid)});
    } else if (!same_owner && e.tag == kUser && (e.id == source.st_uid || e.id == target.st_uid)) {
      continue;  // the owners' own entries say it already
    } else if (!same_group && e.tag == kGroup && (e.id == source.st_gid || e.id == target.st_gid)) {
      continue;
    } else {
      out.push_back({e.tag, perm, e.tag == kUser || e.tag == kGroup ? e.id : 0});
    }
  }
  // The kernel takes the entries in the order of their tags, then their ids;
  // the mask lets every named entry and the group through as they are.
  std::sort(out.begin(), out.end(),
            [](const AclEntry& a, const AclEntry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
  const bool named = std::any_of(out.begin(), out.end(), [](const AclEntry& e) { return e.tag == kUser || e.tag == kGroup; });
  if (named) {
    uint16_t group_class = 0;
    for (const AclEntry& e : out) {
      if (e.tag == kUser || e.tag == kGroupObj || e.tag == kGroup) group_class |= e.perm;
    }
    // Tags are sorted and kOther is the highest, so inserting before it keeps the order.
    const auto at = std::find_if(out.begin(), out.end(), [](const AclEntry& e) { return e.tag == kOther; });
    out.insert(at, {kMask, group_class, 0});
  }
  return out;
}

mode_t ModeOf(const std::vector<AclEntry>& entries) {
  mode_t mode = 0;
  for (const AclEntry& e : entries) {
    if (e.tag == kUserObj) mode |= static_cast<mode_t>(e.perm) << 6;
    if (e.tag == kGroupObj) mode |= static_cast<mode_t>(e.perm) << 3;
    if (e.tag == kOther) mode |= e.perm;
  }
  return mode;
}

}  // namespace

bool GiveRightsOf(int fd, const std::string& source_path, const struct stat& source, RightsCopy how) {
  struct stat target {};
  if (::fstat(fd, &target) != 0) return false;
  if (target.st_uid != source.st_uid || target.st_gid != source.st_gid) {
    // Only root may usually give a file away, so the group alone is tried next. Its failure is
    // ignored because the fstat below shows what was really set.
    if (::fchown(fd, source.st_uid, source.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), source.st_gid);
    if (::fstat(fd, &target) != 0) return false;
  }
  const std::vector<AclEntry> entries = Carried(AccessEntries(source_path, source), source_path, source, target, how);
  const mode_t special = how == RightsCopy::kSame ? (source.st_mode & 07000) : 0;
  // Three entries mean no user or group is named. An ACL already on the target has to go first,
  // since chmod would otherwise set its mask and not its group entry.
  if (entries.size() == 3) {
    // The mode says it all: no ACL.
    if (::fremovexattr(fd, kAclName) != 0 && errno != ENODATA && errno != ENOTSUP) return false;
    const mode_t mode = ModeOf(entries) | special;
    return (target.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0;
  }
  const std::string bytes = EncodeAcl(entries);
  if (::fsetxattr(fd, kAclName, bytes.data(), bytes.size(), 0) == 0) return true;
  // No ACLs where the file lives: the mode's classes at least, never more.
  ::fchmod(fd, ModeOf(entries) | special);
  // ReplaceFile takes false as the sign to rewrite the old file in place and not rename the copy
  // over it.
  return false;
}

}  // namespace quipstack::pc
