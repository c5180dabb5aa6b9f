/*
 * Runs the qswall commands hub and sync, which HubCommands hands to the caller as a table of name,
 * usage text and function. Both answer a help request first, read their options through the same
 * parser and refuse what the command line alone shows to be wrong before they connect. The block
 * list verbs end there, since they only read and write a file that belongs to the wall. The other
 * hub verbs make one connection, ask one thing and turn the result into an exit code. A sync does
 * one exchange, or with --follow stays in a loop that reconnects and syncs until a signal handler
 * sets the stop flag its waits look at.
 */
#include "tools/hub/hub_command.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iomanip>
#include <thread>

#include "app/hub/hub_database.h"
#include "app/hub/sync_state.h"
#include "app/hub/wall_sync.h"
#include "app/sysop_text.h"
#include "app/wall_edit.h"
#include "tools/shared/exit_codes.h"

namespace {

using Clock = std::chrono::steady_clock;

// A following sync looks at the wall this often, syncs anyway this often
// when nothing was heard, and at most once in kLeastSyncGap however often
// the hub says there is news: notifications that come meanwhile make one
// sync between them.
constexpr int kWallLookMs = 250;
constexpr auto kQuietResync = std::chrono::seconds(60);
constexpr auto kLeastSyncGap = std::chrono::seconds(1);
// After a lost connection or a failed exchange: 1, 2, then every 3
// seconds, so that a hub that is back is found within a few seconds.
constexpr int kLongestBackoffSeconds = 3;

const char* kHubUsage =
    "  hub init --hub CONNINFO  make the hub's schema in the database CONNINFO names\n"
    "                           (a libpq connection string or URI; run again to repair)\n"
    "  hub add-bbs NAME --hub CONNINFO [--no-password] [--connections N]\n"
    "              [--lines N] [--window MINUTES]\n"
    "                           make the hub's user for one more BBS and print what\n"
    "                           its sysop needs; it may hold N connections at once\n"
    "                           (4) and add N lines in a window of MINUTES (200 in 60)\n"
    "  hub limit NAME --hub CONNINFO [--connections N] [--lines N] [--window MINUTES]\n"
    "                           show or change a BBS's limits\n"
    "  hub hide NUMBER|ID [--origin NAME] --hub CONNINFO, hub hide --origin NAME ...\n"
    "  hub unhide ...           take a line off every wall (by its hub number, or its\n"
    "                           id and BBS), or every line of a BBS, or put them back,\n"
    "                           at each wall's next sync\n"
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
    "                           hub was not reached in time, refused, or answered\n"
    "                           what no hub would; the wall is as it was.\n";

// Zero means keep going. The handler writes it and the loops of Follow and Pause poll it; this
// type is what the language lets a signal handler write.
volatile std::sig_atomic_t stop_signal = 0;
// Only stores the number, because little else is allowed inside a handler. The loops end by
// themselves when they next look. C linkage matches what std::signal expects.
extern "C" void NoteStop(int signal) { stop_signal = signal; }

// Holds the options of both commands, so one that a command does not use is still read and
// checked, then has no effect there.
struct Flags {
  std::string hub;
  std::string bbs;
  // Empty means no --file came after the command word, and the path the caller passed is used.
  std::string wall;
  std::string origin;
  // Unset keeps the form that SyncSettings starts with, which is different from a form given as an
  // empty string.
  std::optional<std::string> form;
  int timeout = hub::kDefaultHubTimeoutSeconds;
  size_t count = 20;
  hub::BbsLimits limits;
  bool follow = false;
  bool password = true;
  // What is left when the options are taken out, in order. For hub the first word is the verb, so
  // counts of words include it.
  std::vector<std::string> words;
};

// The one reading of the command line for hub and sync: every option
// either takes, its checks, and the words left; false with the message on a
// bad one.
bool ParseFlags(const std::vector<std::string>& args, Flags& flags, std::string& error) {
  // An option that reads value below must be listed here too. Left out, "--name x" would read an
  // empty value and x would land among the words.
  static const std::vector<std::string> kTakesValue = {"--hub",   "--bbs",   "--form",        "--timeout",
                                                       "--count", "--file",  "--origin",      "--connections",
                                                       "--lines", "--window"};
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], value;
    const bool takes = std::find(kTakesValue.begin(), kTakesValue.end(), a) != kTakesValue.end();
    // Only the first '=' splits, so "--hub=host=a port=5" gives --hub the value "host=a port=5". A
    // word without the leading dashes keeps its '='. This comes before the test of takes, which
    // compares the whole argument and so is false for the joined form.
    if (const size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    } else if (takes) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      // Steps over the value, so that the next turn of the loop does not read it as a word or an
      // option.
      value = args[++i];
    }
    // Reads value as a whole decimal number: "5x" stops at the x and is refused, and so is an
    // empty value. strtol returns the nearest limit of long on overflow, which the range test then
    // refuses. The target is written only on success, so a refused value leaves the default in
    // place.
    auto number = [&](int least, int most, int& n) {
      char* end = nullptr;
      const long read = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || read < least || read > most) {
        error = a + " takes a number from " + std::to_string(least) + " to " + std::to_string(most);
        return false;
      }
      n = static_cast<int>(read);
      return true;
    };
    int n = 0;
    if (a == "--hub") {
      flags.hub = value;
    } else if (a == "--bbs") {
      flags.bbs = value;
    } else if (a == "--file") {
      flags.wall = value;
    } else if (a == "--form") {
      flags.form = value;
    } else if (a == "--origin") {
      // Checked while parsing, because later code takes an empty origin to mean that the option
      // was not given.
      if (!hub::IsBbsName(value)) {
        error = "--origin takes a BBS name (letters, digits, '-' or '_'), not '" + value + "'";
        return false;
      }
      flags.origin = value;
    } else if (a == "--timeout") {
      if (!number(1, 600, flags.timeout)) return false;
    } else if (a == "--count") {
      if (!number(1, 100000, n)) return false;
      flags.count = static_cast<size_t>(n);
    } else if (a == "--connections") {
      if (!number(1, 1000, flags.limits.connections)) return false;
    } else if (a == "--lines") {
      if (!number(1, 1000000, flags.limits.lines)) return false;
    } else if (a == "--window") {
      // The most allowed, 44640 minutes, is 31 days.
      if (!number(1, 44640, flags.limits.window_minutes)) return false;
    } else if (a == "--follow") {
      flags.follow = true;
    } else if (a == "--no-password") {
      flags.password = false;
    } else if (a.rfind("--", 0) == 0) {
      // Must stay after the known options. An argument with a single dash, such as "-5", is not
      // caught here and counts as a word.
      error = "unknown option " + a;
      return false;
    } else {
      flags.words.push_back(a);
    }
  }
  return true;
}

// `qswall hub --help` and `qswall sync --help`: the command's own usage.
bool AsksForHelp(const std::vector<std::string>& args) {
  // Looks at the raw arguments before any parsing, so help is shown even when another option is
  // wrong.
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}
int ShowUsage(const char* usage, std::ostream& out) {
  out << "Usage: qswall [--file PATH] [--config PATH] COMMAND [ARGS]\n\n" << usage;
  return kExitOk;
}

// The options read for hub and sync alike: 0, or the usage exit code with
// the reason said.
int ReadFlags(const std::vector<std::string>& args, Flags& flags, std::ostream& err) {
  std::string error;
  if (!ParseFlags(args, flags, error)) {
    err << "qswall: " << error << "\n";
    return kExitUsage;
  }
  return kExitOk;
}

// What every command that asks a hub checks before it connects: a
// connection string that is there and acceptable, and libpq built in. 0
// when all is well, else the exit code, the reason said.
int CheckConninfo(const Flags& flags, const std::string& command, std::ostream& err) {
  std::string error;
  // These checks run from the user's mistakes to the build's limits, so a bad connection string
  // gets the usage exit code even in a program built without libpq.
  if (flags.hub.empty()) {
    err << "qswall: " << command << " needs --hub CONNINFO\n";
    return kExitUsage;
  }
  // Refused before any exchange, so --follow does not retry a mistake for ever.
  if (hub::RefusedConninfo(flags.hub, error)) {
    err << "qswall: " << error << "\n";
    return kExitUsage;
  }
  if (!hub::kBuiltWithPostgres) {
    err << "qswall: " << hub::kNoPostgresText << "\n";
    return kExitFailed;
  }
  // Callers return early on any nonzero result, which works only while kExitOk is 0. ReadFlags
  // relies on the same.
  return kExitOk;
}

// Turns the end of a hub call into an exit code and prints the reason unless it is done. A refusal
// gives kExitFailed; whatever else is not done counts as trouble with the hub and gives
// kExitHubFailed.
int Ended(hub::HubCommandEnd end, const std::string& error, std::ostream& err) {
  if (end == hub::HubCommandEnd::kDone) return kExitOk;
  err << "qswall: " << error << "\n";
  return end == hub::HubCommandEnd::kRefused ? kExitFailed : kExitHubFailed;
}

// Handles block, unblock and blocked with the list kept for this wall's path. It never connects,
// so these verbs need no --hub.
int BlockCommand(const std::string& wall, const std::string& verb, const Flags& flags, std::ostream& out,
                 std::ostream& err) {
  const std::string path = hub::BlockListPath(WallFilePath(wall));
  std::vector<std::string> names = hub::LoadBlockList(path);
  if (verb == "blocked") {
    if (flags.words.size() != 1) {
      err << "qswall: hub blocked takes no more words\n";
      return kExitUsage;
    }
    if (names.empty()) {
      out << "No BBS is blocked here.\n";
      return kExitOk;
    }
    out << "BLOCKED BBS (not shown on this wall)\n";
    for (const std::string& name : names) out << name << "\n";
    return kExitOk;
  }
  if (flags.words.size() != 2 || !hub::IsBbsName(flags.words[1])) {
    err << "qswall: hub " << verb << " needs a BBS name (letters, digits, '-' or '_')\n";
    return kExitUsage;
  }
  const std::string& name = flags.words[1];
  // Names are compared in folded form, so two spellings that fold alike are one BBS, while the
  // list keeps the spelling that was typed.
  const std::string folded = hub::FoldedName(name);
  const auto same = [&](const std::string& n) { return hub::FoldedName(n) == folded; };
  const bool there = std::any_of(names.begin(), names.end(), same);
  const bool block = verb == "block";
  // Writes only when the list would change: block with the name absent adds it, unblock with the
  // name present removes it. In the other two cases the file is left alone and the command still
  // succeeds.
  if (block != there) {
    if (block) {
      names.push_back(name);
    } else {
      // Removes every entry that folds to the name, so a list that holds it twice does not keep it
      // blocked.
      std::erase_if(names, same);
    }
    if (const int e = hub::SaveBlockList(path, names)) {
      err << "qswall: cannot write " << path << ": " << DosErrorText(e) << "\n";
      return kExitFailed;
    }
  }
  out << "Lines from " << name << (block ? " are not shown here" : " are shown here") << " from the next sync on\n";
  return kExitOk;
}

// Goes through the lines twice: once to find the widest entry of three columns, then to print. The
// starting widths 6, 2 and 3 are the lengths of the headings NUMBER, ID and BBS, so an empty list
// still gives a straight heading row.
void PrintLines(const std::vector<hub::ModeratedLine>& lines, std::ostream& out) {
  size_t number = 6, id = 2, bbs = 3;
  for (const hub::ModeratedLine& m : lines) {
    number = std::max(number, std::to_string(m.line.number).size());
    id = std::max(id, m.line.id.size());
    bbs = std::max(bbs, m.line.origin.size());
  }
  const auto row = [&](const std::string& n, const std::string& added, const std::string& i, const std::string& b,
                       const std::string& hidden, const std::string& text) {
    // setw holds for the next item only, so each column sets its own. The text comes last without
    // a width, as its length then disturbs no other column.
    out << std::right << std::setw(static_cast<int>(number)) << n << "  " << std::left << std::setw(19) << added
        << "  " << std::setw(static_cast<int>(id)) << i << "  " << std::setw(static_cast<int>(bbs)) << b << "  "
        << std::setw(6) << hidden << "  " << text << "\n";
  };
  row("NUMBER", "ADDED", "ID", "BBS", "HIDDEN", "TEXT");
  // Prints in the reverse of the order in which the database call gave the lines.
  for (auto m = lines.rbegin(); m != lines.rend(); ++m) {
    row(std::to_string(m->line.number), m->added, m->line.id, m->line.origin, m->hidden ? "yes" : "",
        ShownToSysop(hub::WallTextFromHub(m->line.text), true));
  }
}

void PrintLimits(const std::string& name, const hub::BbsLimits& limits, std::ostream& out) {
  out << name << " may hold " << limits.connections << (limits.connections == 1 ? " connection" : " connections")
      << " at once and add " << limits.lines << (limits.lines == 1 ? " line" : " lines") << " in "
      << limits.window_minutes << (limits.window_minutes == 1 ? " minute" : " minutes") << "\n";
}

// Expects that the caller has checked that words[1] is there and is a BBS name. Nothing goes to
// out until the hub has made the user, so a failure leaves no half-finished instructions.
int AddBbs(hub::HubDatabase& db, const Flags& flags, std::ostream& out, std::ostream& err) {
  hub::NewBbs made;
  std::string error;
  const std::string& name = flags.words[1];
  if (const auto end = db.AddBbs(name, flags.password, flags.limits, made, error); end != hub::HubCommandEnd::kDone) {
    return Ended(end, error, err);
  }
  // Made over the hub's own socket, the connection names no host the BBSes
  // could use: the coordinator puts in the one they reach the hub by.
  const bool local = made.host.empty() || made.host[0] == '/';
  // libpq takes a host that starts with '/' as the directory of a Unix socket. A host of "/tmp" is
  // therefore printed as HUBHOST, while "hub1" is printed as it is.
  const std::string host = local ? "HUBHOST" : made.host;
  out << "Added " << name << ". What its sysop needs:\n"
      << "  the hub's user:  " << made.role << "\n";
  if (local) out << "  (HUBHOST below: the name the BBSes reach the hub by)\n";
  // Without a password both the password and the ~/.pgpass line are left out. That line follows
  // libpq's field order: host, port, database, user, password.
  if (!made.password.empty()) {
    out << "  its password:    " << made.password << "\n"
        << "    (shown only now; the hub keeps only a SCRAM verifier of it)\n"
        << "  a line for the BBS user's ~/.pgpass (chmod 600 ~/.pgpass):\n"
        << "    " << host << ":" << made.port << ":" << made.database << ":" << made.role << ":" << made.password
        << "\n";
  }
  // The printed command carries no password. With verify-full libpq checks the server's
  // certificate and that it names the host, so what replaces HUBHOST must be a name in that
  // certificate.
  out << "  the sync, run in the wall's directory (from cron, or --follow):\n"
      << "    qswall sync --bbs " << name << " --hub 'host=" << host << " port=" << made.port
      << " dbname=" << made.database << " user=" << made.role << " sslmode=verify-full'\n";
  return kExitOk;
}

// Settles the verb, the number of words and the names before CheckConninfo and the connection, so
// a typing mistake never waits for the hub. The configuration goes unused but belongs to the
// signature that the command table needs.
int RunHub(const std::string& wall, const std::optional<WallConfig>&, const std::vector<std::string>& args,
           std::ostream& out, std::ostream& err) {
  if (AsksForHelp(args)) return ShowUsage(kHubUsage, out);
  Flags flags;
  if (const int code = ReadFlags(args, flags, err)) return code;
  const std::string verb = flags.words.empty() ? "" : flags.words[0];
  // Branches off before the word count below, because these verbs count their own words and need
  // no hub.
  if (verb == "block" || verb == "unblock" || verb == "blocked") {
    return BlockCommand(flags.wall.empty() ? wall : flags.wall, verb, flags, out, err);
  }
  const bool known = verb == "init" || verb == "add-bbs" || verb == "limit" || verb == "hide" || verb == "unhide" ||
                     verb == "lines";
  if (!known) {
    err << "qswall: hub takes init, add-bbs, limit, hide, unhide, lines, block, unblock or blocked\n";
    return kExitUsage;
  }
  const bool hiding = verb == "hide" || verb == "unhide";
  // The number of words wanted, verb included. "hide 12" wants 2 and has 2; a bare "hide" has 1
  // and is refused. With --origin the line is optional, so whatever count came is accepted here
  // and the test for more than 2 sets the upper bound.
  const size_t words = verb == "init" || verb == "lines" ? 1 : hiding && !flags.origin.empty() ? flags.words.size() : 2;
  if (flags.words.size() != words || (hiding && words > 2)) {
    err << "qswall: hub " << verb
        << (hiding ? " needs a hub number or a line id, or --origin NAME for every line of a BBS\n"
                   : words == 1 ? " takes no more words\n" : " needs one more word\n");
    return kExitUsage;
  }
  // Comes after the count check, which guarantees that words[1] exists for these two verbs.
  if ((verb == "add-bbs" || verb == "limit") && !hub::IsBbsName(flags.words[1])) {
    err << "qswall: '" << flags.words[1] << "' is no BBS name: 1 to 24 letters, digits, '-' or '_', starting "
        << "with a letter or digit\n";
    return kExitUsage;
  }
  if (const int code = CheckConninfo(flags, "hub " + verb, err)) return code;
  std::string error;
  auto db = hub::ConnectHub(flags.hub, flags.timeout, error);
  if (!db) {
    err << "qswall: " << error << "\n";
    return kExitHubFailed;
  }
  if (verb == "init") {
    std::string notice;
    if (const auto end = db->Init(notice, error); end != hub::HubCommandEnd::kDone) return Ended(end, error, err);
    if (!notice.empty()) out << notice << "\n";
    out << "The hub's schema is ready. Add each BBS with: qswall hub add-bbs NAME --hub ...\n";
    return kExitOk;
  }
  if (verb == "add-bbs") return AddBbs(*db, flags, out, err);
  if (verb == "limit") {
    hub::BbsLimits now;
    if (const auto end = db->SetLimits(flags.words[1], flags.limits, now, error); end != hub::HubCommandEnd::kDone) {
      return Ended(end, error, err);
    }
    // Prints the limits the call handed back, not those from the command line, where some may not
    // have been given.
    PrintLimits(flags.words[1], now, out);
    return kExitOk;
  }
  if (verb == "lines") {
    std::vector<hub::ModeratedLine> lines;
    if (const auto end = db->NewestLines(flags.count, lines, error); end != hub::HubCommandEnd::kDone) {
      return Ended(end, error, err);
    }
    PrintLines(lines, out);
    return kExitOk;
  }
  // Only hide and unhide get this far. An empty word means every line of the origin, and an empty
  // origin means the line was named by its word alone.
  const hub::LineChoice which{flags.words.size() == 2 ? flags.words[1] : "", flags.origin};
  size_t changed = 0;
  if (const auto end = db->SetHidden(which, verb == "hide", changed, error); end != hub::HubCommandEnd::kDone) {
    return Ended(end, error, err);
  }
  // Changing nothing ends with the failure code, so a script can tell it from a line that was
  // really hidden or shown.
  if (changed == 0) {
    if (which.word.empty()) {
      err << "qswall: no line of " << which.origin << (verb == "hide" ? " is shown" : " is hidden")
          << " on the hub; nothing changed\n";
    } else {
      err << "qswall: line " << which.word << (verb == "hide" ? " is hidden" : " is shown")
          << " already; nothing changed\n";
    }
    return kExitFailed;
  }
  out << (verb == "hide" ? "Hidden: " : "Shown again: ") << changed << (changed == 1 ? " line" : " lines")
      << "; walls follow at their next sync\n";
  return kExitOk;
}

// Says nothing when the wall was not rewritten and no line was sent or is waiting, which keeps the
// log of a following sync free of its quiet exchanges. The flush lets a reader of a redirected log
// see the line at once.
void Report(const hub::SyncOutcome& outcome, std::ostream& out) {
  if (!outcome.rewritten && outcome.pushed == 0 && outcome.waiting == 0) return;
  out << "Sent " << outcome.pushed << (outcome.pushed == 1 ? " line" : " lines") << ", " << outcome.pulled
      << " new from other BBSes; the wall shows " << outcome.shown << (outcome.shown == 1 ? " line" : " lines");
  if (outcome.waiting) {
    out << "; " << outcome.waiting << (outcome.waiting == 1 ? " line waits" : " lines wait")
        << " for the hub's line limit on this BBS to allow them";
  }
  out << "\n";
  out.flush();
}

// Waits up to `seconds`, ending early on a stop signal.
void Pause(int seconds) {
  // Sleeps in quarter seconds, so 3 seconds are 12 short sleeps and a stop signal is noticed after
  // the current one.
  for (int i = 0; i < seconds * 4 && !stop_signal; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// What changes when a door rewrites the wall.
std::string WallStamp(const std::string& path) {
  // The calls that take an error code do not throw, which matters because the file may be absent
  // at the moment of looking.
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(path, ec);
  // Being absent has a stamp of its own, so a wall that appears or disappears counts as a change
  // too.
  if (ec) return "missing";
  const auto size = std::filesystem::file_size(path, ec);
  // The size is added to the time so that two writes within one tick of the file system's clock
  // still differ when their lengths do.
  return std::to_string(time.time_since_epoch().count()) + ":" + std::to_string(ec ? 0 : size);
}

// The log of a following sync: a line when it starts, connects, loses the
// hub and has it back, and one for each new reason it cannot sync, not one
// for every try.
class FollowLog {
 public:
  // Keeps references, so both streams must outlive the log.
  FollowLog(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  // Speaks on the first connection and after a loss. Refused does not set lost_, so reconnecting
  // to a hub that merely refuses adds no line.
  void Connected() {
    if (!connected_once_ || lost_) {
      out_ << "qswall: " << (lost_ ? "the hub is back" : "connected to the hub") << "\n";
      out_.flush();
    }
    connected_once_ = true;
    lost_ = false;
  }
  // The hub was not reached or the connection went.
  void Lost(const std::string& why, int retry_seconds) {
    // The first loss is always logged; while the hub stays lost, only a changed reason is.
    if (!lost_ || why != last_) {
      err_ << "qswall: " << (lost_ ? "" : "lost the hub: ") << why << "; trying again every few seconds (next in "
           << retry_seconds << " s)\n";
      err_.flush();
    }
    last_ = why;
    lost_ = true;
  }
  // The hub answered, and refused or answered wrong.
  void Refused(const std::string& why, int retry_seconds) {
    if (why != last_) {
      err_ << "qswall: " << why << "; trying again every few seconds (next in " << retry_seconds << " s)\n";
      err_.flush();
    }
    last_ = why;
  }
  // For trouble that is not the hub's; the connection stays up, so lost_ is left alone.
  void Failed(const std::string& why) {
    if (why != last_) err_ << "qswall: " << why << "\n";
    err_.flush();
    last_ = why;
  }
  // Forgets the last reason after a good sync, so that the same trouble coming back later is
  // logged again.
  void Synced() { last_.clear(); }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool connected_once_ = false;
  bool lost_ = false;
  std::string last_;
};

// Whether a failed exchange was the hub's answer rather than a lost hub.
bool Answered(const std::string& error) {
  // Goes by how the message begins, so those two openings must match the texts made where the
  // errors arise. If they drift apart, a refusal is logged as a lost hub.
  return error.rfind("the hub refused", 0) == 0 || error.rfind("the hub's answer", 0) == 0;
}

// The outer loop makes one connection per turn and the inner one does one sync per turn, then
// waits for news. A hub failure leaves the inner loop to connect afresh; a failure on this side
// keeps the connection. Only a stop signal ends the outer loop.
int Follow(const Flags& flags, const hub::SyncSettings& settings, std::ostream& out, std::ostream& err) {
  std::signal(SIGINT, NoteStop);
  std::signal(SIGTERM, NoteStop);
  FollowLog log(out, err);
  out << "qswall: following the hub as " << settings.bbs << " for " << settings.wall_path << "\n";
  out.flush();
  int backoff = 1;
  // Logs, waits, then lengthens the next wait: 1, then 2, then 4 cut to 3, where it stays.
  const auto back_off = [&](const std::string& why) {
    if (Answered(why)) {
      log.Refused(why, backoff);
    } else {
      log.Lost(why, backoff);
    }
    Pause(backoff);
    backoff = std::min(backoff * 2, kLongestBackoffSeconds);
  };
  while (!stop_signal) {
    std::string error;
    auto db = hub::ConnectHub(flags.hub, flags.timeout, error);
    // A connection that cannot listen is dropped, so that both failures take the same path below.
    if (db && !db->Listen(error)) db.reset();
    if (!db) {
      back_off(error);
      continue;
    }
    log.Connected();
    while (!stop_signal) {
      // Taken before the sync, so that a line a door saves while it runs
      // is never taken for the sync's own rewrite; that rewrite costs one
      // more exchange, which finds nothing new.
      const std::string stamp = WallStamp(settings.wall_path);
      // The least gap and the quiet resync both count from here, so the time the sync itself takes
      // is part of them.
      const auto started = Clock::now();
      const hub::SyncOutcome outcome = hub::SyncWall(*db, settings);
      if (outcome.hub_failed) {
        // A refused exchange is tried again no sooner than a lost hub.
        back_off(outcome.error);
        break;
      }
      // Reached only when the hub did not fail. Reconnecting would not help, so the same
      // connection is used again after five seconds.
      if (!outcome.ok) {
        log.Failed(outcome.error);
        Pause(5);
        continue;
      }
      // Reset after a good sync and not after connecting, or a hub that accepts connections but
      // refuses each exchange would be asked every second.
      backoff = 1;
      log.Synced();
      Report(outcome, out);
      // Until the wall or the hub has news, and not sooner than the least
      // gap after this sync's start.
      const auto resync = started + kQuietResync;
      // Stays true once set by the wall or the hub, so news that comes within the least gap is
      // kept until a sync is allowed.
      bool due = false;
      while (!stop_signal && Clock::now() < resync) {
        due = due || WallStamp(settings.wall_path) != stamp;
        const auto now = Clock::now();
        const auto earliest = started + kLeastSyncGap;
        // With a sync started at 0 s and news at 0.3 s, this breaks at 1 s or just after. If the
        // sync itself took 3 s, the gap is already over and news breaks out at once.
        if (due && now >= earliest) break;
        int wait = kWallLookMs;
        // The cast drops fractions, so 0.4 ms left would become a wait of 0 and the loop would
        // spin; the added 1 prevents that.
        if (due) wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(earliest - now).count()) + 1;
        // Also serves as the loop's sleep. The cap holds even when more of the gap is left, so the
        // stop flag is looked at again after at most one look interval.
        const bool news = db->WaitForNews(std::min(wait, kWallLookMs), error);
        if (!error.empty()) break;
        due = due || news;
      }
      // Handled outside the waiting loop, because a break in there would leave only that loop and
      // sync again on the failed connection.
      if (!error.empty()) {
        back_off(error);
        break;
      }
    }
  }
  return kExitOk;
}

// Does one sync, or hands over to Follow. The options, the name and the form are all judged first,
// so a mistake in them is reported once and never retried.
int RunSync(const std::string& wall, const std::optional<WallConfig>& config, const std::vector<std::string>& args,
            std::ostream& out, std::ostream& err) {
  if (AsksForHelp(args)) return ShowUsage(kSyncUsage, out);
  Flags flags;
  if (const int code = ReadFlags(args, flags, err)) return code;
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
  hub::SyncSettings settings;
  // A --file given after the command word wins over the path the caller passed.
  settings.wall_path = WallFilePath(flags.wall.empty() ? wall : flags.wall);
  settings.bbs = flags.bbs;
  // Zero or less keeps the count SyncSettings starts with, and a negative number never reaches the
  // cast, which would make it huge.
  if (config && config->LineCount > 0) settings.line_count = static_cast<size_t>(config->LineCount);
  if (flags.form) {
    std::string error;
    // Two checks share one error text: the conversion gives no value when it fails, and
    // WhyNotAForm gives an empty string when the form will do.
    const auto form = Cp437FromSysop(*flags.form, "the form", error);
    if (form) error = hub::WhyNotAForm(*form);
    if (!form || !error.empty()) {
      err << "qswall: " << error << "\n";
      return kExitUsage;
    }
    settings.form = *form;
  }
  if (const int code = CheckConninfo(flags, "sync", err)) return code;
  if (flags.follow) return Follow(flags, settings, out, err);
  std::string error;
  auto db = hub::ConnectHub(flags.hub, flags.timeout, error);
  if (!db) {
    err << "qswall: " << error << "\nqswall: the wall is as it was\n";
    return kExitHubFailed;
  }
  const hub::SyncOutcome outcome = hub::SyncWall(*db, settings);
  if (!outcome.ok) {
    // Only a hub failure is said to leave the wall as it was; other failures carry their own
    // reason and no such promise.
    err << "qswall: " << outcome.error << (outcome.hub_failed ? "; the wall is as it was" : "") << "\n";
    return outcome.hub_failed ? kExitHubFailed : kExitFailed;
  }
  Report(outcome, out);
  return kExitOk;
}

}  // namespace

std::vector<WallToolCommand> HubCommands() {
  // The entries refer to the same texts that --help prints, so a change to a usage text shows in
  // both places.
  return {{"hub", kHubUsage, RunHub}, {"sync", kSyncUsage, RunSync}};
}
