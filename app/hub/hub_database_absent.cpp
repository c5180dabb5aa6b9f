// The hub's commands in a program built without libpq.
#include "app/hub/hub_database.h"

namespace hub {

const bool kBuiltWithPostgres = false;

std::unique_ptr<HubDatabase> ConnectHub(const std::string&, int, std::string& error) {
  error = kNoPostgresText;
  return nullptr;
}

bool RefusedConninfo(const std::string&, std::string&) { return false; }

}  // namespace hub
