// A hub: a PostgreSQL database that BBSes share their lines through. Its
// coordinator makes the schema and one login role per BBS; each BBS's role
// may read every line and add lines only as that BBS (row-level security),
// nothing else. Every wait on the hub is bounded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/hub/hub_link.h"

namespace hub {

// Whether this program was built with libpq; without it no hub can be
// reached.
extern const bool kBuiltWithPostgres;
// What is said for every hub command of a program built without libpq.
inline constexpr const char* kNoPostgresText =
    "this qswall was built without PostgreSQL (libpq), so it cannot reach a hub; rebuild it with "
    "libpq-dev installed";

// The longest any call to the hub may wait unless told otherwise.
inline constexpr int kDefaultHubTimeoutSeconds = 10;

// What the coordinator gives a BBS's sysop.
struct NewBbs {
  std::string role;
  std::string password;  // empty when the role logs in some other way
  std::string host, port, database;
};

class HubDatabase : public HubLink {
 public:
  // Makes or completes the schema, the BBSes' group role and their rights;
  // running it again changes nothing that is there.
  virtual bool Init(std::string& error) = 0;
  // A login role for one more BBS. With `with_password`, a random password
  // that is sent to the hub only as a SCRAM verifier.
  virtual bool AddBbs(const std::string& name, bool with_password, NewBbs& made, std::string& error) = 0;
  // Hides or shows again the lines with this id (or this hub number);
  // `changed` counts them.
  virtual bool SetHidden(const std::string& id, bool hidden, size_t& changed, std::string& error) = 0;
  // The newest lines, hidden ones too, for the moderator: number, id,
  // origin, "hidden" or "", time added, text.
  virtual bool NewestLines(size_t count, std::vector<std::vector<std::string>>& rows, std::string& error) = 0;
  // Asks to be told of changes to the lines (for WaitForNews).
  virtual bool Listen(std::string& error) = 0;
  // One statement with text parameters; the rows it gives, if asked for.
  virtual bool Execute(const std::string& sql, const std::vector<std::string>& params,
                       std::vector<std::vector<std::string>>* rows, std::string& error) = 0;
};

// Connects within `timeout_seconds` (and bounds every statement by it).
// `conninfo` is a libpq connection string or URI; one that holds a password
// is refused, since a command line is seen by every user of the machine:
// libpq's own password file or service file carries it. Nothing (and the
// reason, never holding a password) when the hub cannot be reached.
std::unique_ptr<HubDatabase> ConnectHub(const std::string& conninfo, int timeout_seconds, std::string& error);

// Whether the connection string itself is refused (one libpq cannot read, or
// one that holds a password), with the reason: the sysop's mistake, which no
// retry mends.
bool RefusedConninfo(const std::string& conninfo, std::string& error);

}  // namespace hub
