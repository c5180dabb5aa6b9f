// The doors in a trusted directory, as a console finds them: their sockets
// by node, and what each says about its call, all asked at once under one
// deadline however many there are and however they answer.
#pragma once

#include <string>
#include <vector>

#include "platform/sysop/monitor_trust.h"

namespace quipstack::pc::monitor {

// node<N>.sock, and node<N>-<pid>.sock for a second door of node N: the id
// is what the list shows and a console attaches with, "N" or "N-pid".
struct DoorSocket {
  std::string path;
  std::string id;
};
// By node; a node's own socket before second doors'. At most `limit`.
std::vector<DoorSocket> DoorSockets(const std::string& dir, size_t limit = 256);
// The socket of a door by id: "N" finds node N's own socket, or else the
// first second door of node N; "N-pid" only that one. Empty when none.
std::string SocketFor(const std::string& dir, const std::string& id);
// Puts sockets found in that order, at most `limit`: what every machine's
// DoorSockets does with what it found.
void OrderDoorSockets(std::vector<DoorSocket>& found, size_t limit);
// What the list says of a door whose socket nobody serves; a POSIX machine
// removes the socket it left.
std::string ForgetGoneDoor(const std::string& path);
// Whether text is an id: up to three digits, then maybe "-" and a pid.
bool IsDoorId(std::string_view text);

struct ListedDoor {
  std::string id;
  bool answered = false;
  std::string info;  // the Info payload when it answered, else what happened
};

// Asks every door in the directory for its Info, within `deadline_ms` in
// all. Sockets of doors that are gone are removed (and listed as such).
std::vector<ListedDoor> AskDoors(const TrustedDir& dir, int deadline_ms);

}  // namespace quipstack::pc::monitor
