// The hub through libpq: every call is sent without blocking and waited for
// on the connection's socket up to a deadline, so that a hub that stopped
// answering ends the call instead of holding it.
#include "app/hub/hub_database.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include "app/hub/hub_schema.h"
#include "app/hub/hub_text.h"
#include "app/hub/sync_state.h"
#include "platform/files/descriptor_wait.h"

namespace hub {

const bool kBuiltWithPostgres = true;

namespace {

using Clock = std::chrono::steady_clock;
using Rows = std::vector<std::vector<std::string>>;

// libpq's message on one line: its own line breaks and indents become a
// blank.
std::string Trimmed(const char* text) {
  std::string s;
  for (const char* c = text ? text : ""; *c; ++c) {
    const bool space = *c == '\n' || *c == '\t' || *c == ' ';
    if (!space) {
      s += *c;
    } else if (!s.empty() && s.back() != ' ') {
      s += ' ';
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A text array as PostgreSQL reads it: every element quoted.
std::string ArrayLiteral(const std::vector<std::string>& items) {
  // The quotes keep commas, braces, the word NULL and empty elements as plain text, and a
  // backslash goes before each quote or backslash inside. The items a"b and c give {"a\"b","c"};
  // no items give {}, a valid empty array.
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

std::string RandomPassword() {
  static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::random_device source;
  std::string out;
  // The - 1 keeps the string's closing zero byte out of the draw, so an index runs from 0 to 56.
  for (int i = 0; i < 24; ++i) out += kChars[source() % (sizeof kChars - 1)];
  return out;
}

// Owns the connection. conn_ is either open or null: Lost closes it and sets it to null, after
// which Execute and WaitForNews fail at once, so going on needs a new ConnectHub. Statements pass
// through Execute or Script, and both end in Collect, which leaves the connection ready for the
// next one unless it gave up through Lost.
class PgHub final : public HubDatabase {
 public:
  PgHub(PGconn* conn, int timeout_seconds) : conn_(conn), timeout_(std::chrono::seconds(timeout_seconds)) {}
  ~PgHub() override {
    if (conn_) PQfinish(conn_);
  }

  // Must succeed before the object is handed out. The hub gets the same limit as the client, 10
  // seconds becoming 10000 ms, so a statement or open transaction that the client has given up on
  // does not hold its locks for long. UTF8 is the encoding in which lines are exchanged.
  bool Start(std::string& error) {
    const std::string ms = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(timeout_).count());
    return Script("SET statement_timeout = " + ms + "; SET lock_timeout = " + ms +
                      "; SET idle_in_transaction_session_timeout = " + ms +
                      "; SET client_encoding = 'UTF8'; SET client_min_messages = warning",
                  error);
  }

  bool Init(std::string& error) override { return Script(std::string(kHubSchema), error); }

  bool AddBbs(const std::string& name, bool with_password, NewBbs& made, std::string& error) override {
    if (!IsBbsName(name)) {
      error = "'" + name + "' is no BBS name: 1 to 24 letters, digits, '-' or '_', starting with a letter or digit";
      return false;
    }
    made.role = "qsbbs_" + FoldedName(name);
    // CREATE ROLE takes no query parameters, so the name and the verifier are quoted into the text
    // by Identifier and Literal. A name such as my-bbs needs the quotes anyway, as a bare
    // identifier may not hold a hyphen.
    std::string create = "CREATE ROLE " + Identifier(made.role) + " LOGIN IN ROLE quipstack_bbs";
    if (with_password) {
      made.password = RandomPassword();
      char* verifier = PQencryptPasswordConn(conn_, made.password.c_str(), made.role.c_str(), "scram-sha-256");
      if (!verifier) {
        error = "the hub: " + Trimmed(PQerrorMessage(conn_));
        return false;
      }
      create += " PASSWORD " + Literal(verifier);
      PQfreemem(verifier);
    }
    // The row and the role are made together or not at all, as CREATE ROLE can be rolled back like
    // an insert. The insert comes first, so a name already taken, in whatever case, stops the call
    // before a role is made. The rollback reports into its own string to keep the first error.
    if (!Execute("BEGIN", {}, nullptr, error)) return false;
    const bool done = Execute("INSERT INTO quipstack.bbs (name, role) VALUES ($1, $2)", {name, made.role}, nullptr,
                              error) &&
                      Execute(create, {}, nullptr, error) && Execute("COMMIT", {}, nullptr, error);
    if (!done) {
      std::string ignored;
      Execute("ROLLBACK", {}, nullptr, ignored);
      return false;
    }
    made.host = PQhost(conn_) ? PQhost(conn_) : "";
    made.port = PQport(conn_) ? PQport(conn_) : "";
    made.database = PQdb(conn_) ? PQdb(conn_) : "";
    return true;
  }

  bool SetHidden(const std::string& id, bool hidden, size_t& changed, std::string& error) override {
    Rows rows;
    // Hiding changes neither the count of lines nor the highest number, so a change draws a new
    // moderation value, which moves the third part of the signature in ExchangeIn. Lines already
    // in the wanted state are not touched or counted. The number is compared as text because
    // casting an id with letters to a number would fail. An id is unique only within its origin,
    // so several lines can change.
    if (!Execute("WITH changed AS (UPDATE quipstack.lines SET hidden = $2::boolean, "
                 "moderated = nextval('quipstack.moderation') WHERE (id = $1 OR number::text = $1) "
                 "AND hidden <> $2::boolean RETURNING 1) SELECT count(*) FROM changed",
                 {id, hidden ? "true" : "false"}, &rows, error)) {
      return false;
    }
    changed = rows.empty() ? 0 : std::strtoul(rows[0][0].c_str(), nullptr, 10);
    return true;
  }

  bool NewestLines(size_t count, Rows& rows, std::string& error) override {
    return Execute("SELECT number, id, origin, CASE WHEN hidden THEN 'hidden' ELSE '' END, "
                   "to_char(added, 'YYYY-MM-DD HH24:MI:SS'), text FROM quipstack.lines "
                   "ORDER BY number DESC LIMIT $1",
                   {std::to_string(count)}, &rows, error);
  }

  // The subscription belongs to this connection and ends with it, so a new connection must listen
  // again.
  bool Listen(std::string& error) override { return Execute("LISTEN quipstack_lines", {}, nullptr, error); }

  bool Exchange(const ExchangeRequest& request, ExchangeResult& result, std::string& error) override {
    result = ExchangeResult{};
    // One snapshot for the count and the lines, so that a signature never
    // speaks for lines that were not sent.
    if (!Execute("BEGIN ISOLATION LEVEL REPEATABLE READ", {}, nullptr, error)) return false;
    if (!ExchangeIn(request, result, error) || !Execute("COMMIT", {}, nullptr, error)) {
      std::string ignored;
      if (conn_) Execute("ROLLBACK", {}, nullptr, ignored);
      return false;
    }
    return true;
  }

  bool WaitForNews(int ms, std::string& error) override {
    if (!conn_) {
      error = "the connection to the hub is closed";
      return false;
    }
    // Notices may have been read already, along with the answer to an earlier statement. Waiting
    // first would then sleep on a quiet socket with the news in hand.
    if (TakeNotices()) return true;
    const pc::DescriptorState ready = pc::WaitForDescriptor(PQsocket(conn_), pc::DescriptorWant::kRead, ms);
    if (ready == pc::DescriptorState::kInterrupted) return false;  // a signal: the caller looks why
    if (ready == pc::DescriptorState::kReady && !PQconsumeInput(conn_)) {
      Lost("the connection to the hub was lost", error);
      return false;
    }
    return TakeNotices();
  }

  bool Execute(const std::string& sql, const std::vector<std::string>& params, Rows* rows,
               std::string& error) override {
    if (!conn_) {
      error = "the connection to the hub is closed";
      return false;
    }
    // The pointers refer into params, which outlives the send. No types are passed, so the hub
    // infers them from the statement and its casts; the last 0 asks for results as text.
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0)) {
      Lost("the hub: " + Trimmed(PQerrorMessage(conn_)), error);
      return false;
    }
    return Collect(rows, error);
  }

 private:
  bool ExchangeIn(const ExchangeRequest& request, ExchangeResult& result, std::string& error) {
    if (!request.add.empty()) {
      std::vector<std::string> ids, texts;
      for (const auto& [id, text] : request.add) {
        ids.push_back(id);
        texts.push_back(text);
      }
      // In the wall's order, so that the hub numbers them in it; a line the
      // hub holds already (a sync stopped after sending) stays as it is.
      // The origin as the hub spells the name, whatever case --bbs has;
      // the hub's policy still lets it be only this role's own BBS.
      if (!Execute("INSERT INTO quipstack.lines (id, origin, text) "
                   "SELECT u.id, coalesce((SELECT name FROM quipstack.bbs WHERE lower(name) = lower($2)), $2), u.text "
                   "FROM unnest($1::text[], $3::text[]) WITH ORDINALITY AS u(id, text, n) "
                   "ORDER BY u.n ON CONFLICT (origin, id) DO NOTHING",
                   {ArrayLiteral(ids), request.bbs, ArrayLiteral(texts)}, nullptr, error)) {
        if (error.find("row-level security") != std::string::npos) {
          error += " (the hub lets this user add lines only as its own BBS: is --bbs the name the hub's "
                   "coordinator gave it?)";
        }
        return false;
      }
    }
    Rows rows;
    if (!Execute("SELECT count(*), coalesce(max(number), 0), coalesce(max(moderated), 0) FROM quipstack.lines", {},
                 &rows, error)) {
      return false;
    }
    // The count reveals deletions, the highest number additions, and the highest moderated value
    // hiding or showing. Twelve lines with highest number 15 and moderation 3 give 12:15:3.
    // Without GROUP BY the query yields exactly one row even for an empty table, which gives
    // 0:0:0.
    result.signature = rows.at(0).at(0) + ":" + rows[0].at(1) + ":" + rows[0].at(2);
    result.unchanged = request.add.empty() && result.signature == request.signature;
    if (result.unchanged) return true;
    std::vector<std::string> blocked(request.blocked.begin(), request.blocked.end());
    // An empty array excludes nothing, as <> ALL is then true for each row. Taking the newest
    // needs descending order, so the rows are read backwards below: 9, 8, 7 come out as 7, 8, 9.
    if (!Execute("SELECT number, id, origin, text FROM quipstack.lines WHERE NOT hidden "
                 "AND lower(origin) <> ALL ($1::text[]) ORDER BY number DESC LIMIT $2",
                 {ArrayLiteral(blocked), std::to_string(request.newest)}, &rows, error)) {
      return false;
    }
    result.lines.reserve(rows.size());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      result.lines.push_back(HubLine{std::strtoll((*row)[0].c_str(), nullptr, 10), (*row)[1], (*row)[2], (*row)[3]});
    }
    return true;
  }

  // A script of statements without parameters.
  bool Script(const std::string& sql, std::string& error) {
    if (!PQsendQuery(conn_, sql.c_str())) {
      Lost("the hub: " + Trimmed(PQerrorMessage(conn_)), error);
      return false;
    }
    return Collect(nullptr, error);
  }

  // Sends what is queued and takes every result, up to the deadline.
  bool Collect(Rows* rows, std::string& error) {
    const auto deadline = Clock::now() + timeout_;
    for (;;) {
      const int flushed = PQflush(conn_);
      if (flushed < 0) {
        Lost("the hub: " + Trimmed(PQerrorMessage(conn_)), error);
        return false;
      }
      if (flushed == 0 && !PQisBusy(conn_)) break;
      // PQflush returning 1 means data is still queued. The wait then covers reading as well,
      // because a hub that is itself blocked on sending may take no more input until its output is
      // read.
      if (!WaitSocket(flushed == 1, deadline)) {
        Lost("the hub did not answer within " + std::to_string(timeout_.count()) + " seconds", error);
        return false;
      }
      if (!PQconsumeInput(conn_)) {
        Lost("the hub: " + Trimmed(PQerrorMessage(conn_)), error);
        return false;
      }
    }
    bool ok = true;
    // Results must be taken until PQgetResult returns null, or libpq refuses the next statement. A
    // script gives one result per statement; the rows kept are those of the last one that returned
    // a row set, and the message reported is that of the first refusal.
    while (PGresult* result = PQgetResult(conn_)) {
      const ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_TUPLES_OK && rows) {
        rows->clear();
        const int n = PQntuples(result), fields = PQnfields(result);
        rows->reserve(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
          std::vector<std::string> row;
          for (int f = 0; f < fields; ++f) {
            row.emplace_back(PQgetvalue(result, r, f), static_cast<size_t>(PQgetlength(result, r, f)));
          }
          rows->push_back(std::move(row));
        }
      } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && ok) {
        ok = false;
        error = "the hub refused: " + Trimmed(PQresultErrorMessage(result));
      }
      PQclear(result);
      // PQgetResult blocks while a result is incomplete, which would escape the deadline.
      while (PQisBusy(conn_)) {
        // The next result is still on its way.
        if (!WaitSocket(false, deadline) || !PQconsumeInput(conn_)) {
          Lost("the hub did not answer within " + std::to_string(timeout_.count()) + " seconds", error);
          return false;
        }
      }
    }
    // The hub can close the connection along with an error, whose message is then kept. The
    // conditional yields a new string, so error is not read while being overwritten.
    if (PQstatus(conn_) == CONNECTION_BAD) {
      Lost(ok ? "the connection to the hub was lost" : error, error);
      return false;
    }
    return ok;
  }

  bool WaitSocket(bool for_writing, Clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      const auto want = for_writing ? pc::DescriptorWant::kReadOrWrite : pc::DescriptorWant::kRead;
      // Waits in slices of at most a second, so 2500 ms left means about 1000, 1000 and 500. An
      // interrupted or expired slice goes round again, and only the deadline ends the loop with
      // false.
      const int wait = static_cast<int>(std::min<long long>(left, 1000));
      if (pc::WaitForDescriptor(PQsocket(conn_), want, wait) == pc::DescriptorState::kReady) return true;
    }
  }

  // A connection that failed or timed out is not used again: its state is
  // unknown, and the hub rolls back what it had open.
  void Lost(const std::string& why, std::string& error) {
    error = why;
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
  }

  // PQnotifies does not read the socket; it hands out what libpq has already taken in. The queue
  // is emptied in one go, so a burst of notices counts as one piece of news.
  bool TakeNotices() {
    bool any = false;
    while (PGnotify* note = PQnotifies(conn_)) {
      any = true;
      PQfreemem(note);
    }
    return any;
  }

  std::string Identifier(const std::string& name) {
    char* quoted = PQescapeIdentifier(conn_, name.c_str(), name.size());
    std::string out = quoted ? quoted : "";
    PQfreemem(quoted);
    return out;
  }
  std::string Literal(const std::string& text) {
    char* quoted = PQescapeLiteral(conn_, text.c_str(), text.size());
    std::string out = quoted ? quoted : "";
    PQfreemem(quoted);
    return out;
  }

  PGconn* conn_;
  std::chrono::seconds timeout_;
};

// Whether the connection string names a password.
bool HoldsPassword(const std::string& conninfo, std::string& error) {
  // True means refused, which includes a string that libpq cannot parse. PQconninfoParse reports
  // only what the string itself says, so a password from the environment or a password file does
  // not count, nor does an empty one.
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &message);
  if (!options) {
    error = "the hub's connection string is not one libpq reads";
    if (message) error += ": " + Trimmed(message);
    PQfreemem(message);
    return true;
  }
  bool found = false;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (std::string_view(o->keyword) == "password" && o->val && *o->val) found = true;
  }
  PQconninfoFree(options);
  if (found) {
    error = "the hub's connection string holds a password, which every user of this machine can see on a "
            "command line; put it in ~/.pgpass (or the file PGPASSFILE names) or in a service file instead";
  }
  return found;
}

}  // namespace

bool RefusedConninfo(const std::string& conninfo, std::string& error) { return HoldsPassword(conninfo, error); }

std::unique_ptr<HubDatabase> ConnectHub(const std::string& conninfo, int timeout_seconds, std::string& error) {
  if (HoldsPassword(conninfo, error)) return nullptr;
  timeout_seconds = std::max(timeout_seconds, 1);
  // The defaults come before the caller's string, which may set its own.
  const std::string timeout_text = std::to_string(std::max(timeout_seconds, 2));
  // The final 1 makes libpq expand dbname as a whole connection string, whose settings override
  // entries earlier in the list, such as application_name.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {timeout_text.c_str(), "qswall", conninfo.c_str(), nullptr};
  PGconn* conn = PQconnectStartParams(keywords, values, 1);
  if (!conn) {
    error = "cannot connect to the hub: out of memory";
    return nullptr;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
  // libpq wants the first wait to be for writing, as if PQconnectPoll had just asked for it. The
  // socket is fetched anew each round because libpq may switch to another one between polls. The
  // loop keeps its own deadline, as connect_timeout is not applied to this way of connecting.
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      PQfinish(conn);
      error = "cannot connect to the hub: no answer within " + std::to_string(timeout_seconds) + " seconds";
      return nullptr;
    }
    const auto want = state == PGRES_POLLING_READING ? pc::DescriptorWant::kRead : pc::DescriptorWant::kWrite;
    const int wait = static_cast<int>(std::min<long long>(left, 1000));
    if (pc::WaitForDescriptor(PQsocket(conn), want, wait) == pc::DescriptorState::kReady) state = PQconnectPoll(conn);
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    error = "cannot connect to the hub: " + Trimmed(PQerrorMessage(conn));
    PQfinish(conn);
    return nullptr;
  }
  // In this mode sending returns instead of blocking and PQflush reports whether data is left,
  // which Collect relies on for its deadline.
  if (PQsetnonblocking(conn, 1) != 0) {
    error = "cannot connect to the hub: " + Trimmed(PQerrorMessage(conn));
    PQfinish(conn);
    return nullptr;
  }
  // From here the PgHub owns the connection, so a failing Start closes it through the destructor.
  auto hub = std::make_unique<PgHub>(conn, timeout_seconds);
  if (!hub->Start(error)) return nullptr;
  return hub;
}

}  // namespace hub
