/*
 * Judges a listener by its user alone: an unknown user is refused, and the directory's owner or
 * the superuser yields the empty string.
 */
#include "platform/sysop/monitor_trust.h"

namespace quipstack::pc::monitor {

std::string UntrustedPeer(const std::optional<UserId>& peer, const TrustedDir& dir) {
  if (!peer) return "cannot tell who listens on it";
  if (*peer == dir.owner || IsSuperuser(*peer)) return "";
  return "it is answered by " + UserText(*peer) + ", not by " + dir.path + "'s owner (" + UserText(dir.owner) +
         ") or " + kSuperuserText + "; " + kStrayListenerAdvice;
}

}  // namespace quipstack::pc::monitor
