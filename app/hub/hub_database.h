// A hub: a PostgreSQL database that BBSes share their lines through. Its
// coordinator makes the schema and one login role per BBS; each BBS's role
// may read every line and add lines only as that BBS (row-level security),
// nothing else. Every wait on the hub is bounded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/hub/hub_answer.h"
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

// What the hub holds a BBS to: connections of its user at once, and lines
// it may add in a window of so many minutes. 0 in a change keeps the value.
struct BbsLimits {
  int connections = 0;
  int lines = 0;
  int window_minutes = 0;
};

// Which lines a hide or unhide names: a word that is a hub number or a
// line id (with `origin`, only that BBS's), or with no word every line of
// `origin`.
struct LineChoice {
  std::string word;
  std::string origin;
};

// How a coordinator's command ended.
enum class HubCommandEnd {
  kDone,
  kRefused,    // refused here, with what to do instead; nothing changed
  kHubFailed,  // the hub was not reached, did not answer or refused
};

class HubDatabase : public HubLink {
 public:
  // Makes or completes the schema, the BBSes' group role and their rights;
  // running it again changes nothing that is there. A public schema that
  // others may create in is closed first when this user may, and refused
  // otherwise; `notice` says what was done.
  virtual HubCommandEnd Init(std::string& notice, std::string& error) = 0;
  // A login role for one more BBS, held to `limits` (0s: the defaults).
  // With `with_password`, a random password that is sent to the hub only
  // as a SCRAM verifier.
  virtual HubCommandEnd AddBbs(const std::string& name, bool with_password, const BbsLimits& limits, NewBbs& made,
                               std::string& error) = 0;
  // Changes a BBS's limits (0 keeps one) and gives them all as they are.
  virtual HubCommandEnd SetLimits(const std::string& name, const BbsLimits& change, BbsLimits& now,
                                  std::string& error) = 0;
  // Hides or shows again the lines chosen; `changed` counts them. A word
  // that names lines of two BBSes (or a number and an id) is refused.
  virtual HubCommandEnd SetHidden(const LineChoice& which, bool hidden, size_t& changed, std::string& error) = 0;
  // The newest lines, hidden ones too, for the moderator, newest first.
  virtual HubCommandEnd NewestLines(size_t count, std::vector<ModeratedLine>& lines, std::string& error) = 0;
  // Asks to be told of changes to the lines (for WaitForNews).
  virtual bool Listen(std::string& error) = 0;
  // One statement with text parameters; the rows it gives, if asked for.
  virtual bool Execute(const std::string& sql, const std::vector<std::string>& params,
                       std::vector<std::vector<std::string>>* rows, std::string& error) = 0;
};

// Connects within `timeout_seconds` (and bounds every statement by it).
// `conninfo` is a libpq connection string or URI; one that holds a secret
// (a password, a key's passphrase) is refused, since a command line is
// seen by every user of the machine: libpq's own password file or service
// file carries it. Every statement runs with search_path set to pg_catalog
// alone. Nothing (and the reason, never holding a password, with a hint
// where libpq's own words leave the sysop guessing) when the hub cannot be
// reached.
std::unique_ptr<HubDatabase> ConnectHub(const std::string& conninfo, int timeout_seconds, std::string& error);

// Whether the connection string itself is refused (one libpq cannot read, or
// one that holds a secret), with the reason: the sysop's mistake, which no
// retry mends.
bool RefusedConninfo(const std::string& conninfo, std::string& error);

}  // namespace hub
