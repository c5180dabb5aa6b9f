/*
 * Runs the "hub" and "sync" commands of qswall: each turns its arguments into Flags, checks them,
 * and only then opens a connection to the hub. Messages about failures go to the error stream,
 * results to the output stream, and the returned exit code tells a usage mistake, a hub failure
 * and other failures apart. The block list verbs work on a local file that belongs to the wall and
 * need no hub. A sync makes one exchange and ends, or with --follow keeps connecting and
 * exchanging until a signal handler sets the stop flag that the loops look at.
 */
#include "tools/hub/hub_command.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "app/hub/hub_database.h"
#include "app/hub/sync_state.h"
#include "app/hub/wall_sync.h"
#include "app/sysop_text.h"
#include "app/wall_edit.h"
#include "tools/shared/exit_codes.h"

namespace {

// A following sync looks at the wall this often, and syncs anyway this
// often when nothing was heard.
constexpr int kWallLookMs = 250;
constexpr auto kQuietResync = std::chrono::seconds(60);
constexpr int kLongestBackoffSeconds = 60;

const char* kHubUsage =
    "  hub init --hub CONNINFO  make the hub's schema in the database CONNINFO names\n"
    "                           (a libpq connection string or URI; run again to repair)\n"
    "  hub add-bbs NAME --hub CONNINFO [--no-password]\n"
    "                           make the hub's user for one more BBS and print what\n"
    "                           its sysop needs\n"
    "  hub hide ID --hub CONNINFO, hub unhide ID --hub CONNINFO\n"
    "                           take a line off every wall (by id or hub number), or\n"
    "                           put it back, at each wall's next sync\n"
    "  hub lines [--count N] --hub CONNINFO\n"
    "                           the hub's newest lines, hidden ones too\n"
    "  hub block NAME, hub unblock NAME, hub blocked\n"
    "                           do not show (or show again) the lines of a BBS here\n";
const char* kSyncUsage =
    "  sync --hub CONNINFO --bbs NAME [--form FORM] [--timeout SECONDS] [--follow]\n"
    "                           send this BBS's new lines to the hub and show the\n"
    "                           newest lines of every BBS; FORM shows others' lines\n"
    "                           (default \"{text} |08({bbs})\"); --follow stays\n"
    "                           connected and syncs as lines come\n"
    "                           Passwords come from ~/.pgpass, PGPASSFILE or a\n"
    "                           service file, never from CONNINFO. Exit code 3: the\n"
    "                           hub was not reached in time or refused; the wall is\n"
    "                           as it was.\n";

// A signal handler may portably write only a few kinds of object, and this type is one of them.
// Zero means go on; the signal's number, which is not zero, ends the loops in Follow and Pause.
volatile std::sig_atomic_t stop_signal = 0;
extern "C" void NoteStop(int signal) { stop_signal = signal; }

struct Flags {
  std::string hub;
  std::string bbs;
  std::string wall;
  // Left unset when --form is not given, so that the default in SyncSettings stands. An empty form
  // that was given is still a value and gets checked.
  std::optional<std::string> form;
  int timeout = hub::kDefaultHubTimeoutSeconds;
  size_t count = 20;
  bool follow = false;
  bool password = true;
  // The arguments that are not options, in order: for "hub" the verb comes first, then the name or
  // id.
  std::vector<std::string> words;
};

// The options every hub command shares; false with the message on a bad one.
bool ParseFlags(const std::vector<std::string>& args, Flags& flags, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], value;
    // These options take the next argument as their value when none is joined on with '='.
    const bool takes = a == "--hub" || a == "--bbs" || a == "--form" || a == "--timeout" || a == "--count" ||
                       a == "--file";
    // Splits at the first '=' only, since a connection string has its own: "--hub=host=db user=x"
    // gives "--hub" and "host=db user=x". Words without the leading dashes are not split.
    if (const size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    } else if (takes) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      // Moves past the value so that the loop does not read it again as a word or an option. It is
      // taken as it stands, even if it starts with dashes.
      value = args[++i];
    }
    // Reads `value` as a whole number and puts the reason in `error` if it is no good. "10x" fails
    // because strtol stops at the "x"; a number too big for a long comes back as the largest long
    // and fails the range check.
    auto number = [&](int least, int most, long& n) {
      char* end = nullptr;
      n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || n < least || n > most) {
        error = a + " takes a number from " + std::to_string(least) + " to " + std::to_string(most);
        return false;
      }
      return true;
    };
    long n = 0;
    if (a == "--hub") {
      flags.hub = value;
    } else if (a == "--bbs") {
      flags.bbs = value;
    } else if (a == "--file") {
      flags.wall = value;
    } else if (a == "--form") {
      flags.form = value;
    } else if (a == "--timeout") {
      if (!number(1, 600, n)) return false;
      flags.timeout = static_cast<int>(n);
    } else if (a == "--count") {
      if (!number(1, 100000, n)) return false;
      flags.count = static_cast<size_t>(n);
    } else if (a == "--follow") {
      flags.follow = true;
    } else if (a == "--no-password") {
      flags.password = false;
    } else if (a.rfind("--", 0) == 0) {
      error = "unknown option " + a;
      return false;
    } else {
      flags.words.push_back(a);
    }
  }
  return true;
}

// Prints the reason itself when it returns null, so the caller has only the exit code left to
// give.
std::unique_ptr<hub::HubDatabase> Connect(const Flags& flags, std::ostream& err) {
  std::string error;
  auto db = hub::ConnectHub(flags.hub, flags.timeout, error);
  if (!db) err << "qswall: " << error << "\n";
  return db;
}

int HubFailed(const std::string& error, std::ostream& err) {
  err << "qswall: " << error << "\n";
  return kExitHubFailed;
}

// Shows or changes the list of blocked BBSes that goes with this wall. Nothing is sent to the hub;
// the next sync is what applies the change.
int BlockCommand(const std::string& wall, const std::string& verb, const Flags& flags, std::ostream& out,
                 std::ostream& err) {
  const std::string path = hub::BlockListPath(WallFilePath(wall));
  std::set<std::string> names = hub::LoadBlockList(path);
  if (verb == "blocked") {
    for (const std::string& name : names) out << name << "\n";
    return kExitOk;
  }
  // The verb is the first of the two words, so exactly one name must follow it.
  if (flags.words.size() != 2 || !hub::IsBbsName(flags.words[1])) {
    err << "qswall: hub " << verb << " needs a BBS name (letters, digits, '-' or '_')\n";
    return kExitUsage;
  }
  // Names are stored and looked up in folded form, while the messages repeat the name as it was
  // typed.
  const std::string name = hub::FoldedName(flags.words[1]);
  // True only if the set really changed. Blocking a name twice, or unblocking one that is not
  // listed, writes no file and still ends well.
  const bool changed = verb == "block" ? names.insert(name).second : names.erase(name) > 0;
  if (changed) {
    if (const int e = hub::SaveBlockList(path, names)) {
      err << "qswall: cannot write " << path << ": " << DosErrorText(e) << "\n";
      return kExitFailed;
    }
  }
  out << (verb == "block" ? "Lines from " : "Lines from ") << flags.words[1]
      << (verb == "block" ? " are not shown here from the next sync on\n" : " are shown here from the next sync on\n");
  return kExitOk;
}

// The checks run from cheap to costly: verb, number of words, connection string, Postgres support,
// and last the connection. The configuration has no name here because no hub verb uses it, but the
// command table wants the same signature for both commands.
int RunHub(const std::string& wall, const std::optional<WallConfig>&, const std::vector<std::string>& args,
           std::ostream& out, std::ostream& err) {
  Flags flags;
  std::string error;
  if (!ParseFlags(args, flags, error)) {
    err << "qswall: " << error << "\n";
    return kExitUsage;
  }
  const std::string verb = flags.words.empty() ? "" : flags.words[0];
  if (verb == "block" || verb == "unblock" || verb == "blocked") {
    // A wall given with --file goes before the one the tool was started with.
    return BlockCommand(flags.wall.empty() ? wall : flags.wall, verb, flags, out, err);
  }
  const bool known = verb == "init" || verb == "add-bbs" || verb == "hide" || verb == "unhide" || verb == "lines";
  if (!known) {
    err << "qswall: hub takes init, add-bbs, hide, unhide, lines, block, unblock or blocked\n";
    return kExitUsage;
  }
  // The count includes the verb: "init" and "lines" stand alone, while the others take a name or
  // an id, which is read later as words[1] without another check.
  const size_t words = verb == "init" || verb == "lines" ? 1 : 2;
  if (flags.words.size() != words) {
    err << "qswall: hub " << verb << (words == 1 ? " takes no more words\n" : " needs one more word\n");
    return kExitUsage;
  }
  if (flags.hub.empty()) {
    err << "qswall: hub " << verb << " needs --hub CONNINFO\n";
    return kExitUsage;
  }
  if (hub::RefusedConninfo(flags.hub, error)) {
    err << "qswall: " << error << "\n";
    return kExitUsage;
  }
  // Checked this late so that the block verbs, which have returned by now, also work in a build
  // without Postgres.
  if (!hub::kBuiltWithPostgres) {
    err << "qswall: " << hub::kNoPostgresText << "\n";
    return kExitFailed;
  }
  auto db = Connect(flags, err);
  if (!db) return kExitHubFailed;
  if (verb == "init") {
    if (!db->Init(error)) return HubFailed(error, err);
    out << "The hub's schema is ready. Add each BBS with: qswall hub add-bbs NAME --hub ...\n";
    return kExitOk;
  }
  if (verb == "add-bbs") {
    hub::NewBbs made;
    if (!db->AddBbs(flags.words[1], flags.password, made, error)) return HubFailed(error, err);
    // TLS is for the network; a socket on this machine has none.
    const bool local = made.host.empty() || made.host[0] == '/';
    // The same host goes into the .pgpass line and the sync command below. libpq looks a password
    // up by host, port, database and user, so the two must agree.
    const std::string host = made.host.empty() ? "localhost" : made.host;
    out << "Added " << flags.words[1] << ". What its sysop needs:\n"
        << "  the hub's user:  " << made.role << "\n";
    if (!made.password.empty()) {
      out << "  its password:    " << made.password << "\n"
          << "    (shown only now; the hub keeps only a SCRAM verifier of it)\n"
          << "  a line for the BBS user's ~/.pgpass (chmod 600 ~/.pgpass):\n"
          << "    " << host << ":" << made.port << ":" << made.database << ":" << made.role << ":" << made.password
          << "\n";
    }
    out << "  the sync, run in the wall's directory (from cron, or --follow):\n"
        << "    qswall sync --bbs " << flags.words[1] << " --hub 'host=" << host << " port=" << made.port
        << " dbname=" << made.database << " user=" << made.role << (local ? "" : " sslmode=verify-full") << "'\n";
    return kExitOk;
  }
  if (verb == "lines") {
    std::vector<std::vector<std::string>> rows;
    if (!db->NewestLines(flags.count, rows, error)) return HubFailed(error, err);
    // Goes through the rows backwards, so the row the hub gave first is printed last, nearest the
    // prompt.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      const auto& r = *row;
      // Each row must have at least six columns. Any text in r[3] marks the line as hidden, and
      // r[5], the line's text, is converted before it reaches the sysop's screen.
      out << r[0] << "  " << r[1] << "  " << r[4] << "  " << hub::ShownOrigin(r[2]) << (r[3].empty() ? "" : "  hidden")
          << "  " << ShownToSysop(hub::WallTextFromHub(r[5]), true) << "\n";
    }
    return kExitOk;
  }
  size_t changed = 0;
  if (!db->SetHidden(flags.words[1], verb == "hide", changed, error)) return HubFailed(error, err);
  // No line changed means that the id is unknown or that the line is already in the wanted state;
  // both end as a failure.
  if (changed == 0) {
    err << "qswall: no line " << flags.words[1] << (verb == "hide" ? " that is shown" : " that is hidden")
        << " is on the hub\n";
    return kExitFailed;
  }
  out << (verb == "hide" ? "Hidden: " : "Shown again: ") << changed << (changed == 1 ? " line" : " lines")
      << "; walls follow at their next sync\n";
  return kExitOk;
}

void Report(const hub::SyncOutcome& outcome, std::ostream& out) {
  // An exchange that sent nothing and left the wall alone prints nothing, so --follow stays quiet
  // while nothing happens.
  if (!outcome.rewritten && outcome.pushed == 0) return;
  out << "Sent " << outcome.pushed << (outcome.pushed == 1 ? " line" : " lines") << ", " << outcome.pulled
      << " new from other BBSes; the wall shows " << outcome.shown << (outcome.shown == 1 ? " line" : " lines")
      << "\n";
  // Output to a file or pipe is buffered, and a following sync may run for days; the flush makes
  // each report show at once.
  out.flush();
}

// Waits up to `seconds`, ending early on a stop signal.
void Pause(int seconds) {
  // Sleeps in quarter seconds, four to the second, so a stop signal is noticed within about 250 ms
  // even in a wait of a minute.
  for (int i = 0; i < seconds * 4 && !stop_signal; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// What changes when a door rewrites the wall.
std::string WallStamp(const std::string& path) {
  // Joins the time of the last write and the size, so a rewrite within one tick of the file's
  // clock still shows if the length changed. The error code keeps a file that vanishes from
  // throwing, and "missing" is a stamp like the others: a wall that appears later counts as a
  // change.
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return "missing";
  const auto size = std::filesystem::file_size(path, ec);
  return std::to_string(time.time_since_epoch().count()) + ":" + std::to_string(ec ? 0 : size);
}

// The outer loop makes a connection, and the inner one exchanges lines over it until the hub
// fails. Neither failure ends the function; only a stop signal does, and that counts as success.
int Follow(const Flags& flags, const hub::SyncSettings& settings, std::ostream& out, std::ostream& err) {
  std::signal(SIGINT, NoteStop);
  std::signal(SIGTERM, NoteStop);
  int backoff = 1;
  while (!stop_signal) {
    std::string error;
    auto db = hub::ConnectHub(flags.hub, flags.timeout, error);
    // Listening starts before the first exchange, so that news of a line added meanwhile is not
    // missed. If it fails, the connection is dropped and the case is handled like a failed
    // connect.
    if (db && !db->Listen(error)) db.reset();
    if (!db) {
      err << "qswall: " << error << "; trying again in " << backoff << " s\n";
      Pause(backoff);
      // The waits in a row are 1, 2, 4, 8, 16, 32 and then 60 seconds, as 64 is cut to the limit.
      backoff = std::min(backoff * 2, kLongestBackoffSeconds);
      continue;
    }
    backoff = 1;
    while (!stop_signal) {
      // Taken before the sync, so that a line a door saves while it runs
      // is never taken for the sync's own rewrite; that rewrite costs one
      // more exchange, which finds nothing new.
      const std::string stamp = WallStamp(settings.wall_path);
      const hub::SyncOutcome outcome = hub::SyncWall(*db, settings);
      if (!outcome.ok) err << "qswall: " << outcome.error << "\n";
      // Leaves the inner loop, which gives up this connection; the outer loop then makes a new
      // one.
      if (outcome.hub_failed) break;
      Report(outcome, out);
      const auto resync = std::chrono::steady_clock::now() + kQuietResync;
      bool news = false;
      // Waits until there is news, the wall's stamp differs, the quiet time is over or a stop is
      // asked for. If a door saved a line during the exchange, the stamp differs already and the
      // next exchange follows without a wait.
      while (!stop_signal && !news && WallStamp(settings.wall_path) == stamp &&
             std::chrono::steady_clock::now() < resync) {
        news = db->WaitForNews(kWallLookMs, error);
        if (!error.empty()) break;
      }
      if (!error.empty()) {
        err << "qswall: " << error << "\n";
        break;
      }
      // The hub is fine but the exchange failed, so the connection is kept. The extra five seconds
      // hold back repeated errors when the wall keeps changing or news keeps coming.
      if (!outcome.ok && !outcome.hub_failed) Pause(5);
    }
  }
  return kExitOk;
}

// Checks all the options first, then either hands over to Follow or makes a single exchange.
// Mistakes in the options are found before the wall or the hub is touched.
int RunSync(const std::string& wall, const std::optional<WallConfig>& config, const std::vector<std::string>& args,
            std::ostream& out, std::ostream& err) {
  Flags flags;
  std::string error;
  if (!ParseFlags(args, flags, error)) {
    err << "qswall: " << error << "\n";
    return kExitUsage;
  }
  if (!flags.words.empty()) {
    err << "qswall: sync takes only options, not '" << flags.words[0] << "'\n";
    return kExitUsage;
  }
  if (flags.hub.empty() || flags.bbs.empty()) {
    err << "qswall: sync needs --hub CONNINFO and --bbs NAME\n";
    return kExitUsage;
  }
  if (!hub::IsBbsName(flags.bbs)) {
    err << "qswall: '" << flags.bbs << "' is no BBS name (letters, digits, '-' or '_')\n";
    return kExitUsage;
  }
  // Refused before any exchange, so --follow does not retry a mistake for ever.
  if (hub::RefusedConninfo(flags.hub, error)) {
    err << "qswall: " << error << "\n";
    return kExitUsage;
  }
  hub::SyncSettings settings;
  settings.wall_path = WallFilePath(flags.wall.empty() ? wall : flags.wall);
  settings.bbs = flags.bbs;
  // Without a configuration, or with a count that is not above zero, the default of SyncSettings
  // stays. The check also keeps a negative count from becoming a huge size_t.
  if (config && config->LineCount > 0) settings.line_count = static_cast<size_t>(config->LineCount);
  if (flags.form) {
    const auto form = Cp437FromSysop(*flags.form, "the form", error);
    // An empty answer means the form is good, and a reason takes the place of `error`. The test
    // below therefore covers both a text that cannot be converted and a form that is refused.
    if (form) error = hub::WhyNotAForm(*form);
    if (!form || !error.empty()) {
      err << "qswall: " << error << "\n";
      return kExitUsage;
    }
    settings.form = *form;
  }
  if (!hub::kBuiltWithPostgres) {
    err << "qswall: " << hub::kNoPostgresText << "\n";
    return kExitFailed;
  }
  // Must come before the connect below, as Follow opens its own connections and tries again when
  // one fails.
  if (flags.follow) return Follow(flags, settings, out, err);
  auto db = hub::ConnectHub(flags.hub, flags.timeout, error);
  if (!db) {
    err << "qswall: " << error << "\nqswall: the wall is as it was\n";
    return kExitHubFailed;
  }
  const hub::SyncOutcome outcome = hub::SyncWall(*db, settings);
  if (!outcome.ok) {
    // Only a hub failure comes with the promise that the wall is unchanged, and it has its own
    // exit code, so a cron job can tell it from a local failure.
    err << "qswall: " << outcome.error << (outcome.hub_failed ? "; the wall is as it was" : "") << "\n";
    return outcome.hub_failed ? kExitHubFailed : kExitFailed;
  }
  Report(outcome, out);
  return kExitOk;
}

}  // namespace

// Ties each command's name to its usage text and the function that runs it.
std::vector<WallToolCommand> HubCommands() {
  return {{"hub", kHubUsage, RunHub}, {"sync", kSyncUsage, RunSync}};
}
