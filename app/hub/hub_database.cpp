// The hub through libpq: every call is sent without blocking and waited for
// on the connection's socket up to a deadline, so that a hub that stopped
// answering ends the call instead of holding it. What a sync reads comes
// one row at a time and is held to bounds as it comes.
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

constexpr std::string_view kPermissionDenied = "42501";

// libpq's and the server's messages on one line, each of their lines after
// a "; " (so "failed: Connection refused; Is the server running ...?"),
// runs of blanks as one, control codes shown as text.
std::string OneLine(const char* text) {
  std::string s;
  bool blank = false;
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '\n') {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      if (!s.empty() && s.back() != ';') s += ';';
      blank = true;
    } else if (*c == ' ' || *c == '\t' || *c == '\r') {
      blank = true;
    } else {
      if (blank && !s.empty()) s += ' ';
      blank = false;
      s += *c;
    }
  }
  while (!s.empty() && (s.back() == ';' || s.back() == ' ')) s.pop_back();
  return VisibleText(s);
}

// What the sysop can do about a connection libpq could not make.
std::string ConnectHint(const std::string& message) {
  if (message.find("no password supplied") != std::string::npos) {
    return " (no password for this user was found: the line in ~/.pgpass, or the file PGPASSFILE names, must "
           "match the host, port, database and user of --hub exactly, or use * for any, and be mode 600)";
  }
  if (message.find("password authentication failed") != std::string::npos) {
    return " (the password in ~/.pgpass is not this user's: copy the one hub add-bbs printed)";
  }
  if (message.find("too many connections for role") != std::string::npos) {
    return " (the hub lets this BBS's user hold only so many connections at once: is another sync of it "
           "still running? the coordinator sets the number with hub limit)";
  }
  return {};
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

bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the coordinator's commands say to a user that is not the
// coordinator's.
std::string CoordinatorsOnly(const std::string& user, const std::string& bbs) {
  std::string who = bbs.empty() ? "the hub's user " + user : user + " is the hub's user of the BBS " + bbs;
  return who + ", which may not do this: hub init, add-bbs, limit, hide and unhide are for the coordinator's "
               "user (the one that owns the hub's database); give --hub that user";
}

// A notification's message at its longest: a payload of under 8,000 bytes,
// a channel's name of at most 63, the header and the ends.
constexpr size_t kLongestNotification = 8192;

class PgHub final : public HubDatabase {
 public:
  PgHub(PGconn* conn, int timeout_seconds) : conn_(conn), timeout_(std::chrono::seconds(timeout_seconds)) {}
  ~PgHub() override {
    if (conn_) PQfinish(conn_);
  }

  bool Start(std::string& error) {
    const std::string ms = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(timeout_).count());
    // The search path first: no name a statement uses can then be found
    // in a schema that someone else may create in.
    return Script("SET search_path = pg_catalog; SET statement_timeout = " + ms + "; SET lock_timeout = " + ms +
                      "; SET idle_in_transaction_session_timeout = " + ms +
                      "; SET client_encoding = 'UTF8'; SET client_min_messages = warning",
                  error);
  }

  HubCommandEnd Init(std::string& notice, std::string& error) override {
    if (HubCommandEnd end = RefuseBbsUser(error); end != HubCommandEnd::kDone) return end;
    if (HubCommandEnd end = ClosePublicSchema(notice, error); end != HubCommandEnd::kDone) return end;
    return Script(std::string(kHubSchema), error) ? HubCommandEnd::kDone : Failed(error);
  }

  HubCommandEnd AddBbs(const std::string& name, bool with_password, const BbsLimits& limits, NewBbs& made,
                       std::string& error) override {
    if (HubCommandEnd end = RefuseBbsUser(error); end != HubCommandEnd::kDone) return end;
    made.role = "qsbbs_" + FoldedName(name);
    Rows rows;
    if (!Execute("SELECT b.name, b.role, EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = $2) "
                 "FROM (SELECT NULL) AS one LEFT JOIN quipstack.bbs b ON lower(b.name) = lower($1)",
                 {name, made.role}, &rows, error)) {
      return Failed(error);
    }
    if (rows.size() == 1 && rows[0].size() == 3 && !rows[0][0].empty()) {
      error = rows[0][0] + " is on the hub already (its user is " + rows[0][1] +
              "; names are told apart without regard to case): choose another name, or give that BBS's sysop "
              "what hub add-bbs printed then";
      return HubCommandEnd::kRefused;
    }
    if (rows.size() == 1 && rows[0].size() == 3 && rows[0][2] == "t") {
      error = "the server has a user " + made.role + " already, which is no BBS of this hub: choose another "
              "name, or have the server's owner drop that user";
      return HubCommandEnd::kRefused;
    }
    const BbsLimits use{limits.connections ? limits.connections : kDefaultConnections,
                        limits.lines ? limits.lines : kDefaultLineCap,
                        limits.window_minutes ? limits.window_minutes : kDefaultWindowMinutes};
    std::string create = "CREATE ROLE " + Identifier(made.role) + " LOGIN IN ROLE quipstack_bbs CONNECTION LIMIT " +
                         std::to_string(use.connections);
    if (with_password) {
      made.password = RandomPassword();
      char* verifier = PQencryptPasswordConn(conn_, made.password.c_str(), made.role.c_str(), "scram-sha-256");
      if (!verifier) {
        error = "the hub: " + OneLine(PQerrorMessage(conn_));
        return HubCommandEnd::kHubFailed;
      }
      create += " PASSWORD " + Literal(verifier);
      PQfreemem(verifier);
    }
    const bool done =
        Execute("BEGIN", {}, nullptr, error) &&
        Execute("INSERT INTO quipstack.bbs (name, role, line_cap, line_window) "
                "VALUES ($1, $2, $3::integer, pg_catalog.make_interval(mins => $4::integer))",
                {name, made.role, std::to_string(use.lines), std::to_string(use.window_minutes)}, nullptr, error) &&
        Execute(create, {}, nullptr, error) && Execute("COMMIT", {}, nullptr, error);
    if (!done) {
      RollBack();
      return Failed(error);
    }
    made.host = PQhost(conn_) ? PQhost(conn_) : "";
    made.port = PQport(conn_) ? PQport(conn_) : "";
    made.database = PQdb(conn_) ? PQdb(conn_) : "";
    return HubCommandEnd::kDone;
  }

  HubCommandEnd SetLimits(const std::string& name, const BbsLimits& change, BbsLimits& now,
                          std::string& error) override {
    if (HubCommandEnd end = RefuseBbsUser(error); end != HubCommandEnd::kDone) return end;
    auto given = [](int n) { return n ? std::to_string(n) : std::string(); };
    Rows rows;
    if (!Execute("BEGIN", {}, nullptr, error) ||
        !Execute("UPDATE quipstack.bbs SET line_cap = coalesce(nullif($2, '')::integer, line_cap), "
                 "line_window = coalesce(pg_catalog.make_interval(mins => nullif($3, '')::integer), line_window) "
                 "WHERE lower(name) = lower($1) RETURNING role::text, line_cap::text, "
                 "(pg_catalog.date_part('epoch', line_window)::bigint / 60)::text",
                 {name, given(change.lines), given(change.window_minutes)}, &rows, error)) {
      RollBack();
      return Failed(error);
    }
    if (rows.size() != 1 || rows[0].size() != 3) {
      RollBack();
      error = "no BBS " + name + " is on the hub (hub add-bbs makes one)";
      return HubCommandEnd::kRefused;
    }
    const std::string role = rows[0][0];
    now.lines = std::atoi(rows[0][1].c_str());
    now.window_minutes = std::atoi(rows[0][2].c_str());
    if (change.connections &&
        !Execute("ALTER ROLE " + Identifier(role) + " CONNECTION LIMIT " + std::to_string(change.connections), {},
                 nullptr, error)) {
      RollBack();
      return Failed(error);
    }
    if (!Execute("SELECT rolconnlimit::text FROM pg_catalog.pg_roles WHERE rolname = $1", {role}, &rows, error) ||
        !Execute("COMMIT", {}, nullptr, error)) {
      RollBack();
      return Failed(error);
    }
    now.connections = rows.size() == 1 && rows[0].size() == 1 ? std::atoi(rows[0][0].c_str()) : -1;
    return HubCommandEnd::kDone;
  }

  HubCommandEnd SetHidden(const LineChoice& which, bool hidden, size_t& changed, std::string& error) override {
    if (HubCommandEnd end = RefuseBbsUser(error); end != HubCommandEnd::kDone) return end;
    changed = 0;
    const std::string to = hidden ? "true" : "false";
    // One moderation for the whole statement: walls see one change.
    const std::string set = "UPDATE quipstack.lines SET hidden = $1::boolean, "
                            "moderated = (SELECT pg_catalog.nextval('quipstack.moderation'::pg_catalog.regclass)) ";
    Rows rows;
    if (!Execute("BEGIN", {}, nullptr, error)) return Failed(error);
    if (which.word.empty()) {
      if (!Execute("SELECT name FROM quipstack.bbs WHERE lower(name) = lower($1)", {which.origin}, &rows, error)) {
        RollBack();
        return Failed(error);
      }
      if (rows.size() != 1 || rows[0].size() != 1) {
        RollBack();
        error = "no BBS " + which.origin + " is on the hub";
        return HubCommandEnd::kRefused;
      }
      if (!Execute("WITH changed AS (" + set + "WHERE origin = $2 AND hidden <> $1::boolean RETURNING 1) "
                   "SELECT count(*)::text FROM changed",
                   {to, rows[0][0]}, &rows, error)) {
        RollBack();
        return Failed(error);
      }
    } else {
      // Every line the word could name, so that one that names two is
      // refused rather than taking an innocent line with it.
      if (!Execute("SELECT number::text, origin, id FROM quipstack.lines "
                   "WHERE (id = $1 OR number = nullif($2, '')::bigint) "
                   "AND ($3 = '' OR lower(origin) = lower($3)) ORDER BY number LIMIT 20",
                   {which.word, AllDigits(which.word) ? which.word : "", which.origin}, &rows, error)) {
        RollBack();
        return Failed(error);
      }
      if (rows.size() > 1) {
        RollBack();
        error = which.word + " names " + std::to_string(rows.size()) + " lines:";
        for (const auto& r : rows) {
          if (r.size() == 3) error += " number " + r[0] + " (id " + r[2] + " from " + r[1] + ")";
        }
        error += "; name one by its number, or by its id and --origin NAME";
        return HubCommandEnd::kRefused;
      }
      if (rows.empty() || rows[0].size() != 3) {
        RollBack();
        error = "no line " + which.word + (which.origin.empty() ? "" : " from " + which.origin) + " is on the hub";
        return HubCommandEnd::kRefused;
      }
      if (!Execute("WITH changed AS (" + set + "WHERE number = $2::bigint AND hidden <> $1::boolean RETURNING 1) "
                   "SELECT count(*)::text FROM changed",
                   {to, rows[0][0]}, &rows, error)) {
        RollBack();
        return Failed(error);
      }
    }
    if (!Execute("COMMIT", {}, nullptr, error)) {
      RollBack();
      return Failed(error);
    }
    changed = rows.size() == 1 && rows[0].size() == 1 ? std::strtoul(rows[0][0].c_str(), nullptr, 10) : 0;
    return HubCommandEnd::kDone;
  }

  HubCommandEnd NewestLines(size_t count, std::vector<ModeratedLine>& lines, std::string& error) override {
    Rows rows;
    const AnswerBounds bounds = ModeratedBounds(count);
    if (!Run("SELECT number::text, id, origin, CASE WHEN hidden THEN 'hidden' ELSE '' END, "
             "pg_catalog.to_char(added, 'YYYY-MM-DD HH24:MI:SS'), text FROM quipstack.lines "
             "ORDER BY number DESC LIMIT $1",
             {std::to_string(count)}, &rows, &bounds, error)) {
      return Failed(error);
    }
    return ReadModeratedLines(rows, count, lines, error) ? HubCommandEnd::kDone : HubCommandEnd::kHubFailed;
  }

  // The subscription belongs to this connection and ends with it, so a new connection must listen
  // again.
  bool Listen(std::string& error) override { return Execute("LISTEN quipstack_lines", {}, nullptr, error); }

  bool Exchange(const ExchangeRequest& request, ExchangeResult& result, std::string& error) override {
    result = ExchangeResult{};
    // One snapshot for the signature and the lines, so that a signature
    // never speaks for lines that were not sent.
    if (!Execute("BEGIN ISOLATION LEVEL REPEATABLE READ", {}, nullptr, error)) return false;
    if (!ExchangeIn(request, result, error) || !Execute("COMMIT", {}, nullptr, error)) {
      RollBack();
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
    return Run(sql, params, rows, rows ? nullptr : &kNoRowsBounds, error);
  }

 private:
  bool ExchangeIn(const ExchangeRequest& request, ExchangeResult& result, std::string& error) {
    // Who this user is, before anything is sent: a --bbs that is not the
    // BBS this user may write as is refused even with nothing to send, or
    // the wall would take the hub's lines of its own BBS for another's.
    Rows rows;
    HubIdentity me;
    if (!Run("SELECT current_user::text, coalesce(quipstack.own_bbs(), ''), "
             "coalesce(quipstack.lines_left(), 0)::text",
             {}, &rows, &kIdentityBounds, error) ||
        !ReadIdentity(rows, me, error)) {
      return false;
    }
    if (me.bbs.empty()) {
      error = "the hub refused: its user " + me.user + " writes as no BBS; sync needs the user hub add-bbs made "
              "for this BBS";
      return false;
    }
    if (FoldedName(me.bbs) != FoldedName(request.bbs)) {
      error = "the hub refused: its user " + me.user + " writes as " + me.bbs + ", not as " + request.bbs +
              "; give --bbs " + me.bbs + ", or the user the coordinator made for " + request.bbs;
      return false;
    }
    // The newest number and the last moderation, both read from an index,
    // whatever the hub holds; and whether any writer was still at work when
    // this snapshot was taken, which may yet commit a line numbered below
    // the newest seen: such a signature is never taken for "unchanged".
    // Read before this sync's own lines go in: they are numbered after the
    // snapshot, and lines other BBSes add meanwhile may be numbered below
    // them yet are not seen in it. The count of the newest thousand numbers
    // (a short range of the index) catches a line that took its number
    // just before the snapshot and its transaction just after.
    bool settled = false;
    if (!Run("SELECT l.newest::text || ':' || (SELECT count(*) FROM (SELECT FROM quipstack.lines WHERE number > "
             "l.newest - 1000 ORDER BY number DESC LIMIT 1000) AS recent), "
             "l.moderated::text, "
             "(SELECT count(*) FROM pg_catalog.pg_snapshot_xip(pg_catalog.pg_current_snapshot()))::text "
             "FROM (SELECT coalesce(max(number), 0) AS newest, coalesce(max(moderated), 0) AS moderated "
             "FROM quipstack.lines) l",
             {}, &rows, &kSignatureBounds, error) ||
        !ReadSignature(rows, result.signature, settled, error)) {
      return false;
    }
    result.taken = std::min(request.add.size(), me.lines_left);
    if (result.taken > 0) {
      std::vector<std::string> ids, texts;
      for (size_t i = 0; i < result.taken; ++i) {
        ids.push_back(request.add[i].first);
        texts.push_back(request.add[i].second);
      }
      // In the wall's order, so that the hub numbers them in it; a line the
      // hub holds already (a sync stopped after sending) stays as it is.
      // The origin as the hub spells the name, whatever case --bbs has.
      if (!Execute("INSERT INTO quipstack.lines (id, origin, text) "
                   "SELECT u.id, $2, u.text FROM ROWS FROM (pg_catalog.unnest($1::text[]), pg_catalog.unnest($3::text[])) "
                   "WITH ORDINALITY AS u(id, text, n) ORDER BY u.n ON CONFLICT (origin, id) DO NOTHING",
                   {ArrayLiteral(ids), me.bbs, ArrayLiteral(texts)}, nullptr, error)) {
        if (last_state_ == kLineCapState) {
          error += " (the rest waits on the wall for the next sync)";
        }
        return false;
      }
    }
    result.unchanged = request.add.empty() && settled && result.signature == request.signature;
    if (result.unchanged) return true;
    // The newest lines of each BBS that is not blocked, from the index of
    // each one's lines: a blocked BBS's lines are never read.
    std::vector<std::string> blocked(request.blocked.begin(), request.blocked.end());
    const AnswerBounds bounds = LinesBounds(request.newest);
    if (!Run("SELECT l.number::text, l.id, l.origin, l.text FROM quipstack.bbs b CROSS JOIN LATERAL "
             "(SELECT number, id, origin, text FROM quipstack.lines WHERE origin = b.name AND NOT hidden "
             "ORDER BY number DESC LIMIT $2) l WHERE lower(b.name) <> ALL ($1::text[]) "
             "ORDER BY l.number DESC LIMIT $2",
             {ArrayLiteral(blocked), std::to_string(request.newest)}, &rows, &bounds, error)) {
      return false;
    }
    return ReadLines(rows, request.newest, result.lines, error);
  }

  // For the coordinator's commands: a BBS's user is told whose they are
  // before the hub says "permission denied".
  HubCommandEnd RefuseBbsUser(std::string& error) {
    Rows rows;
    if (!Execute("SELECT current_user::text, EXISTS (SELECT FROM pg_catalog.pg_roles r WHERE r.rolname = "
                 "'quipstack_bbs' AND pg_catalog.pg_has_role(current_user, r.oid, 'USAGE')) AND NOT EXISTS "
                 "(SELECT FROM pg_catalog.pg_roles WHERE rolname = current_user AND rolsuper), "
                 "pg_catalog.to_regclass('quipstack.bbs') IS NOT NULL",
                 {}, &rows, error)) {
      return Failed(error);
    }
    if (rows.size() != 1 || rows[0].size() != 3) return HubCommandEnd::kDone;
    user_ = rows[0][0];
    if (rows[0][1] != "t") return HubCommandEnd::kDone;
    std::string bbs;
    if (rows[0][2] == "t" && Execute("SELECT coalesce(quipstack.own_bbs(), '')", {}, &rows, error) &&
        rows.size() == 1 && rows[0].size() == 1) {
      bbs = rows[0][0];
    }
    error = CoordinatorsOnly(user_, bbs);
    return HubCommandEnd::kRefused;
  }

  // A public schema where others may create is where a BBS's user would
  // plant a function for the coordinator's other tools (psql, say) to run
  // with the coordinator's rights. Closed when this user may, else refused.
  HubCommandEnd ClosePublicSchema(std::string& notice, std::string& error) {
    const std::string find =
        "SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_catalog.quote_ident(pg_catalog.pg_get_userbyid("
        "a.grantee)) END, pg_catalog.pg_get_userbyid(n.nspowner)::text "
        "FROM pg_catalog.pg_namespace n CROSS JOIN LATERAL pg_catalog.aclexplode(n.nspacl) a "
        "JOIN pg_catalog.pg_roles r ON r.rolname = current_user "
        "WHERE n.nspname = 'public' AND a.privilege_type = 'CREATE' AND a.grantee <> n.nspowner "
        "AND a.grantee <> r.oid";
    Rows rows;
    if (!Execute(find, {}, &rows, error)) return Failed(error);
    if (rows.empty()) return HubCommandEnd::kDone;
    std::string who;
    // A REVOKE this user may not make takes nothing away (PostgreSQL only
    // warns), which the second look finds.
    for (const auto& r : rows) {
      if (r.size() != 2) continue;
      who += (who.empty() ? "" : ", ") + r[0];
      if (!Execute("REVOKE CREATE ON SCHEMA public FROM " + r[0], {}, nullptr, error)) return Failed(error);
    }
    const std::string owner = rows[0].size() == 2 ? rows[0][1] : "its owner";
    if (!Execute(find, {}, &rows, error)) return Failed(error);
    if (!rows.empty()) {
      error = "the database's public schema lets " + who +
              " create in it, where a BBS's user could plant a function that the coordinator's other tools "
              "(psql, say) would run with the coordinator's rights; its owner, " +
              owner + ", can end that with: REVOKE CREATE ON SCHEMA public FROM " + who +
              "; then run hub init again";
      return HubCommandEnd::kRefused;
    }
    notice = "The public schema let " + who + " create in it, where a BBS's user could plant a function for "
             "your other tools to run; that right is taken away now.";
    return HubCommandEnd::kDone;
  }

  // Failed with the hub's own error: a right this user lacks is said in
  // the tool's words.
  HubCommandEnd Failed(std::string& error) {
    if (last_state_ == kPermissionDenied) {
      error = CoordinatorsOnly(user_.empty() ? "that is used" : user_, "") + " (the hub said: " + error + ")";
    }
    return HubCommandEnd::kHubFailed;
  }

  void RollBack() {
    std::string ignored;
    if (conn_) Execute("ROLLBACK", {}, nullptr, ignored);
  }

  // One statement; with `bounds`, its rows come one at a time and are
  // checked as they come.
  bool Run(const std::string& sql, const std::vector<std::string>& params, Rows* rows, const AnswerBounds* bounds,
           std::string& error) {
    if (!conn_) {
      error = "the connection to the hub is closed";
      return false;
    }
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0)) {
      Lost("the hub: " + OneLine(PQerrorMessage(conn_)), error);
      return false;
    }
    if (bounds && !PQsetSingleRowMode(conn_)) {
      Lost("the hub: cannot read its answer row by row", error);
      return false;
    }
    return Collect(rows, bounds, error);
  }

  // A script of statements without parameters.
  bool Script(const std::string& sql, std::string& error) {
    if (!PQsendQuery(conn_, sql.c_str())) {
      Lost("the hub: " + OneLine(PQerrorMessage(conn_)), error);
      return false;
    }
    if (!PQsetSingleRowMode(conn_)) {
      Lost("the hub: cannot read its answer row by row", error);
      return false;
    }
    return Collect(nullptr, &kNoRowsBounds, error);
  }

  // Takes the rows of one result into `rows`, or says why they break the
  // bounds.
  std::string Take(PGresult* result, Rows& rows, const AnswerBounds* bounds, size_t& bytes) {
    const int n = PQntuples(result), fields = PQnfields(result);
    for (int r = 0; r < n; ++r) {
      size_t row_bytes = 0, longest = 0;
      for (int f = 0; f < fields; ++f) {
        const size_t length = static_cast<size_t>(PQgetlength(result, r, f));
        row_bytes += length;
        longest = std::max(longest, length);
      }
      if (bounds) {
        const std::string beyond = BeyondBounds(*bounds, rows.size(), bytes, static_cast<size_t>(fields), row_bytes,
                                                longest);
        if (!beyond.empty()) return "the hub's answer cannot be used: it sent " + beyond;
      }
      bytes += row_bytes;
      std::vector<std::string> row;
      row.reserve(static_cast<size_t>(fields));
      for (int f = 0; f < fields; ++f) {
        row.emplace_back(PQgetvalue(result, r, f), static_cast<size_t>(PQgetlength(result, r, f)));
      }
      rows.push_back(std::move(row));
    }
    return {};
  }

  // Sends what is queued and takes every result, up to the deadline.
  bool Collect(Rows* rows, const AnswerBounds* bounds, std::string& error) {
    const auto deadline = Clock::now() + timeout_;
    last_state_.clear();
    if (rows) rows->clear();
    size_t received = 0;
    for (;;) {
      const int flushed = PQflush(conn_);
      if (flushed < 0) {
        Lost("the hub: " + OneLine(PQerrorMessage(conn_)), error);
        return false;
      }
      if (flushed == 0 && !PQisBusy(conn_)) break;
      if (!WaitSocket(flushed == 1, deadline)) {
        Lost("the hub did not answer within " + std::to_string(timeout_.count()) + " seconds", error);
        return false;
      }
      if (!Metered(bounds, received, error)) return false;
      if (!PQconsumeInput(conn_)) {
        Lost("the hub: " + OneLine(PQerrorMessage(conn_)), error);
        return false;
      }
    }
    bool ok = true;
    size_t bytes = 0;
    Rows unasked;  // rows of a statement that asks for none break its bounds
    Rows* into = rows ? rows : bounds ? &unasked : nullptr;
    while (PGresult* result = PQgetResult(conn_)) {
      const ExecStatusType status = PQresultStatus(result);
      if ((status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE) && into) {
        const std::string beyond = Take(result, *into, bounds, bytes);
        if (!beyond.empty()) {
          // The only way to stop a flood is to hang up on it.
          PQclear(result);
          Lost(beyond, error);
          return false;
        }
      } else if (status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE && status != PGRES_COMMAND_OK && ok) {
        ok = false;
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        last_state_ = state ? std::string(state).substr(0, 5) : "";
        error = "the hub refused: " + OneLine(PQresultErrorMessage(result));
      }
      PQclear(result);
      while (PQisBusy(conn_)) {
        // The next result is still on its way.
        if (!WaitSocket(false, deadline)) {
          Lost("the hub did not answer within " + std::to_string(timeout_.count()) + " seconds", error);
          return false;
        }
        if (!Metered(bounds, received, error)) return false;
        if (!PQconsumeInput(conn_)) {
          Lost("the hub did not answer within " + std::to_string(timeout_.count()) + " seconds", error);
          return false;
        }
      }
    }
    if (PQstatus(conn_) == CONNECTION_BAD) {
      Lost(ok ? "the connection to the hub was lost" : error, error);
      return false;
    }
    return ok;
  }

  // A bounded answer is counted as it reaches the socket, before libpq
  // reads it: libpq keeps the whole of a row before it gives any of it, so
  // a row of hundreds of megabytes is refused while it is still coming.
  // Notifications are no part of an answer: any BBS's role may send the
  // largest as often as it likes, and the hub passes them on between
  // transactions, before a BEGIN's answer or after a COMMIT's. So the count
  // starts again after each notification libpq has read (kept as news), and
  // when more than the bound has come, libpq reads what waits to see whether
  // it was notifications. No message comes inside another, and each row is
  // taken as it comes, so a row, error or notice longer than the bound is
  // still refused while it is coming.
  bool Metered(const AnswerBounds* bounds, size_t& received, std::string& error) {
    if (!bounds) return true;
    if (TakeNotifications()) received = 0;
    received += pc::DescriptorBytesWaiting(PQsocket(conn_));
    // The protocol's own bytes besides the values: a header a row and a
    // value, the columns' description, the end.
    const size_t most = bounds->total_bytes + (bounds->rows + 1) * (11 + 4 * bounds->columns) + 4096;
    while (received > most) {
      if (!PQconsumeInput(conn_)) {
        Lost("the hub: " + OneLine(PQerrorMessage(conn_)), error);
        return false;
      }
      const bool busy = PQisBusy(conn_);  // parses what came
      const bool notified = TakeNotifications();
      if (!busy) return true;  // a result is ready: its rows are counted
      if (notified) {
        received = pc::DescriptorBytesWaiting(PQsocket(conn_));
        continue;
      }
      // What was read may be the start of a notification still coming.
      if (received <= most + kLongestNotification) return true;
      Lost("the hub's answer cannot be used: it sent more than " + std::to_string(most) + " bytes", error);
      return false;
    }
    return true;
  }

  // Frees the notifications libpq has read, keeping that there was news.
  bool TakeNotifications() {
    bool any = false;
    while (PGnotify* note = PQnotifies(conn_)) {
      any = news_ = true;
      PQfreemem(note);
    }
    return any;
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

  // Whether news came since the last look.
  bool TakeNotices() {
    TakeNotifications();
    const bool any = news_;
    news_ = false;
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
  std::string last_state_;  // the SQLSTATE of the last statement's error
  bool news_ = false;       // notifications came during a statement
  std::string user_;        // this connection's user, once asked
};

// Whether the connection string holds a secret: any keyword libpq itself
// marks as one (its display character '*': password, sslpassword and any
// a later libpq adds), or one whose name says so.
bool HoldsSecret(const std::string& conninfo, std::string& error) {
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &message);
  if (!options) {
    error = "the hub's connection string is not one libpq reads";
    if (message) error += ": " + OneLine(message);
    PQfreemem(message);
    return true;
  }
  std::string found;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    const std::string_view keyword(o->keyword);
    const bool secret = (o->dispchar && std::string_view(o->dispchar).find('*') != std::string_view::npos) ||
                        keyword.find("password") != std::string_view::npos ||
                        keyword.find("secret") != std::string_view::npos;
    if (secret && o->val && *o->val && found.empty()) found = o->keyword;
  }
  PQconninfoFree(options);
  if (!found.empty()) {
    error = "the hub's connection string holds a secret (" + found +
            "), which every user of this machine can see on a command line; put it in ~/.pgpass (or the file "
            "PGPASSFILE names) or in a service file instead";
  }
  return !found.empty();
}

}  // namespace

bool RefusedConninfo(const std::string& conninfo, std::string& error) { return HoldsSecret(conninfo, error); }

std::unique_ptr<HubDatabase> ConnectHub(const std::string& conninfo, int timeout_seconds, std::string& error) {
  if (HoldsSecret(conninfo, error)) return nullptr;
  timeout_seconds = std::max(timeout_seconds, 1);
  // The defaults come before the caller's string, which may set its own.
  const std::string timeout_text = std::to_string(std::max(timeout_seconds, 2));
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {timeout_text.c_str(), "qswall", conninfo.c_str(), nullptr};
  PGconn* conn = PQconnectStartParams(keywords, values, 1);
  if (!conn) {
    error = "cannot connect to the hub: out of memory";
    return nullptr;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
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
  // libpq would print the server's notices (a shutdown's "terminating
  // connection" among them) on standard error as they come, control codes
  // and all; a loss is said in this program's own words instead.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  if (PQstatus(conn) != CONNECTION_OK || PQsetnonblocking(conn, 1) != 0) {
    const std::string message = OneLine(PQerrorMessage(conn));
    error = "cannot connect to the hub: " + message + ConnectHint(message);
    PQfinish(conn);
    return nullptr;
  }
  auto hub = std::make_unique<PgHub>(conn, timeout_seconds);
  if (!hub->Start(error)) return nullptr;
  return hub;
}

}  // namespace hub
