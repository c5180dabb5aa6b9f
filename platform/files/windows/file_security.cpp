#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/windows/file_security.h"

namespace quipstack::pc {

namespace {

SidBytes CopySid(PSID sid) {
  if (!sid || !IsValidSid(sid)) return {};
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return SidBytes(bytes, bytes + GetLengthSid(sid));
}

SidBytes WellKnown(WELL_KNOWN_SID_TYPE type) {
  SidBytes sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

const SidBytes& Administrators() {
  static const SidBytes sid = WellKnown(WinBuiltinAdministratorsSid);
  return sid;
}

const SidBytes& LocalSystem() {
  static const SidBytes sid = WellKnown(WinLocalSystemSid);
  return sid;
}

// "OWNER RIGHTS": whoever owns the object, which is checked apart.
const SidBytes& OwnerRights() {
  static const SidBytes sid = WellKnown(WinCreatorOwnerRightsSid);
  return sid;
}

// Each ACE that applies to the object itself (not one only handed down to
// what is made inside it), with its type, rights and SID.
template <typename Visit>
void ForEachAce(const std::vector<unsigned char>& dacl, Visit visit) {
  if (dacl.empty()) return;
  auto* acl = reinterpret_cast<PACL>(const_cast<unsigned char*>(dacl.data()));
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(acl, i, &raw)) return;
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
      // Both have the same layout: the header, the rights, then the SID.
      auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
      visit(header->AceType == ACCESS_ALLOWED_ACE_TYPE, ace->Mask, CopySid(&ace->SidStart));
    } else {
      // A conditional, callback or object ACE: what it grants is not read
      // here, so it counts as granting everything to someone unknown.
      visit(header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE || header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
                header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE,
            static_cast<ACCESS_MASK>(GENERIC_ALL), SidBytes{});
    }
  }
}

constexpr ACCESS_MASK kChangesDirectory = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE |
                                          WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
constexpr ACCESS_MASK kWritesFile = FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL;
// What a writer needs of the lock file: to open it for reading and writing.
constexpr const char* kLockRights = "0x12019f";  // FILE_GENERIC_READ | FILE_GENERIC_WRITE

}  // namespace

bool ReadSecurity(void* handle, FileSecurity& security) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(static_cast<HANDLE>(handle), SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  security.owner = CopySid(owner);
  security.dacl.clear();
  if (dacl) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(dacl);
    security.dacl.assign(bytes, bytes + dacl->AclSize);
  }
  LocalFree(descriptor);
  return !security.owner.empty();
}

std::string SidText(const SidBytes& sid) {
  if (sid.empty()) return {};
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(const_cast<unsigned char*>(sid.data()), &text)) return {};
  std::string out(text);
  LocalFree(text);
  return out;
}

SidBytes ThisUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::vector<unsigned char> buffer(256);
  DWORD size = 0;
  bool ok = GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
  if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(size);
    ok = GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
  }
  CloseHandle(token);
  return ok ? CopySid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) : SidBytes{};
}

bool ActsAsAdministrator() {
  if (ThisUser() == LocalSystem()) return true;
  BOOL member = FALSE;
  // A member whose token is not elevated holds the group for denying only,
  // and CheckTokenMembership says no.
  return CheckTokenMembership(nullptr, const_cast<unsigned char*>(Administrators().data()), &member) && member;
}

bool TrustedBeside(const SidBytes& sid, const SidBytes& owner) {
  return !sid.empty() && (sid == owner || sid == Administrators() || sid == LocalSystem());
}

bool OthersMayChangeDirectory(const FileSecurity& directory, const SidBytes& owner) {
  if (directory.dacl.empty()) return true;
  bool others = false;
  ForEachAce(directory.dacl, [&](bool allowed, ACCESS_MASK mask, const SidBytes& sid) {
    if (!allowed || !(mask & kChangesDirectory)) return;
    if (sid == OwnerRights() || TrustedBeside(sid, owner)) return;
    others = true;
  });
  return others;
}

std::string WritersAces(const FileSecurity& file) {
  // No DACL at all: everyone may write the file, so everyone takes its lock.
  if (file.dacl.empty()) return std::string("(A;;") + kLockRights + ";;;WD)";
  std::string denied, allowed;
  ForEachAce(file.dacl, [&](bool allow, ACCESS_MASK mask, const SidBytes& sid) {
    if (!(mask & kWritesFile)) return;
    // "OWNER RIGHTS" of the file is its owner, whom the lock lets in anyway.
    const std::string who = sid == OwnerRights() ? SidText(file.owner) : SidText(sid);
    if (who.empty()) return;  // an ACE not read here lets nobody into the lock
    (allow ? allowed : denied) += std::string("(") + (allow ? "A" : "D") + ";;" + kLockRights + ";;;" + who + ")";
  });
  return denied + allowed;
}

std::string LockFileSddl(const FileSecurity& file, bool for_owner) {
  const std::string sid = SidText(file.owner);
  return "O:" + (for_owner ? sid : std::string("BA")) + "D:P" + WritersAces(file) + "(A;;FA;;;" + sid +
         ")(A;;FA;;;BA)(A;;FA;;;SY)";
}

bool MayLookAfterLock(const FileSecurity& lock) {
  const SidBytes me = ThisUser();
  return !me.empty() && (lock.owner == me || (ActsAsAdministrator() && TrustedBeside(lock.owner, me)));
}

bool SetLockRights(void* lock, const FileSecurity& file) {
  std::vector<unsigned char> sd = SecurityFromSddl(LockFileSddl(file, false));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (sd.empty() || !GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted) || !present) return false;
  // A handle of its own for the change (setting a DACL reads the old one
  // too), opened from the one already open, not from the name again.
  const HANDLE rights = ReOpenFile(static_cast<HANDLE>(lock), WRITE_DAC | READ_CONTROL,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_OPEN_REPARSE_POINT);
  if (rights == INVALID_HANDLE_VALUE) return false;
  const bool done = SetSecurityInfo(rights, SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, dacl, nullptr) == ERROR_SUCCESS;
  CloseHandle(rights);
  return done;
}

std::vector<unsigned char> SecurityFromSddl(const std::string& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, &size)) {
    return {};
  }
  const auto* bytes = static_cast<const unsigned char*>(descriptor);
  std::vector<unsigned char> out(bytes, bytes + size);
  LocalFree(descriptor);
  return out;
}

}  // namespace quipstack::pc
