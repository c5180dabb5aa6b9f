// What sync does with lines, without a hub: lines from elsewhere made safe
// for the wall, and the wall read against what the last sync wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <fstream>
#include <string>
#include <vector>

#include "app/hub/hub_answer.h"
#include "app/hub/hub_database.h"
#include "app/hub/hub_text.h"
#include "app/hub/sync_state.h"
#include "app/hub/wall_sync.h"
#include "app/wall_edit.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using hub::WallEntry;

// Checks the parts of a sync that need no PostgreSQL server: turning hub text into wall lines and
// back, judging the rows a hub gives, and comparing the wall with the state the last sync saved.
// Tables of cases go through one function each, with text in UTF-8 on the hub's side and in code
// page 437 on the wall's. ReadChanges may alter the SyncState it is given, so cases that share a
// starting state work on copies. The state and block list files are then written, spoiled and read
// again, and the qswall program is run with command lines it must refuse. At the end SyncWall runs
// whole against MemoryHub, which can change the wall in the middle of an exchange.
TEST(HubLinesTest, LinesFromTheHubAreMadeSafeForTheWall) {
  struct Case {
    std::string text;  // UTF-8, as the hub holds it
    std::string origin;
    // True for a line this BBS sent itself: it comes back without an origin and with its pipe
    // codes untouched, even a lone bar that would be replaced in another BBS's line.
    bool own;
    // The pattern for other BBSes' lines, with {text} and {bbs} as places to fill; an own line
    // does not go through it.
    std::string form;
    std::string shown;  // code page 437
  };
  // Longer than a wall line under either rule, so both the own line and the other BBS's line have
  // to be cut.
  const std::string long_text(500, 'x');
  // The cuts follow from 80 bytes in all, pipe codes counted. The ending " |08(B)" takes 7, which
  // leaves 73 for the text. After 70 x's the code |12 just fits (70 + 3 = 73) and "yz" goes; after
  // 71 or 72 it does not fit, so the whole code goes with all that follows it, and the line ends
  // up at 78 or 79 bytes. An own line has no ending and keeps all 80.
  const std::vector<Case> cases = {
      {"hello", "Alpha", true, hub::kDefaultForm, "hello"},
      {"|12own colours |x", "Alpha", true, hub::kDefaultForm, "|12own colours |x"},  // as this BBS's caller typed it
      {"hello", "Alpha", false, hub::kDefaultForm, "hello |08(Alpha)"},
      {"hello", "Alpha", false, "{bbs}> {text}", "Alpha> hello"},
      {"hello", "Alpha", false, "{text}{text}", "hello |08(Alpha)"},  // an unusable form falls back
      // Control codes are dropped, also as the glyphs that stand in for them.
      {"a\x1b[2Jb\x07\r\nc\x7f", "B", false, hub::kDefaultForm, "a[2Jbc |08(B)"},
      {"smile \xE2\x98\xBA!", "B", false, hub::kDefaultForm, "smile ! |08(B)"},
      {"\xC2\x9B" "2J", "B", false, hub::kDefaultForm, "2J |08(B)"},
      // Characters code page 437 lacks, and bytes that are no UTF-8.
      {"caf\xC3\xA9 \xE2\x98\x83", "B", false, hub::kDefaultForm, "caf\x82 ? |08(B)"},
      {"bad \xFF\xFE", "B", false, hub::kDefaultForm, "bad ?? |08(B)"},
      // Pipe codes: two digits are kept, anything else cannot swallow text.
      {"|12red|x1 |", "B", false, hub::kDefaultForm, "|12red\xB3x1 \xB3 |08(B)"},
      {"ends |1", "B", false, hub::kDefaultForm, "ends \xB3" "1 |08(B)"},
      {"<script>alert(1)</script>", "B", false, hub::kDefaultForm, "<script>alert(1)</script> |08(B)"},
      // The origin as a name can be written, whatever the hub says.
      {"hi", "<b>|00Evil\x1b", false, hub::kDefaultForm, "hi |08(b00Evil)"},
      {"hi", "", false, hub::kDefaultForm, "hi |08(?)"},
      // Cut to the wall's 80 columns, keeping the origin, never inside a code.
      {long_text, "B", false, hub::kDefaultForm, std::string(73, 'x') + " |08(B)"},
      {std::string(71, 'x') + "|12yz", "B", false, hub::kDefaultForm, std::string(71, 'x') + " |08(B)"},
      {std::string(72, 'x') + "|12yz", "B", false, hub::kDefaultForm, std::string(72, 'x') + " |08(B)"},
      {std::string(70, 'x') + "|12yz", "B", false, hub::kDefaultForm, std::string(70, 'x') + "|12 |08(B)"},
      {long_text, "B", true, hub::kDefaultForm, std::string(80, 'x')},
  };
  for (const Case& c : cases) {
    // The arguments go in the order text, origin, own, form; the result is already in the wall's
    // own type, so view() gives the very bytes that would be stored.
    const OneLiner shown = hub::WallLineFromHub(c.text, c.origin, c.own, c.form);
    EXPECT_EQ(shown.view(), c.shown) << c.text;
    // Holds for each case whatever its expected text says, so a case added with too long an
    // expectation still fails.
    EXPECT_LE(shown.size(), kMaxLineLength);
  }
}

TEST(HubLinesTest, WallLinesGoToTheHubAsTheirGlyphs) {
  // One wall byte can become several on the hub: 0x82 turns into the two bytes of é, and each
  // box-drawing byte into three. Pipe codes are plain ASCII and pass unchanged.
  EXPECT_EQ(hub::HubTextFromWall("caf\x82 \xC9\xCD\xBB |12x"), "caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 |12x");
  // The bytes 0x01, 0x1B and 0x7F are dropped, not sent as the glyphs code page 437 draws for
  // them. The literal is split before "b" because a hex escape takes every hex digit that follows
  // it, and "\x7fb" would be one escape.
  EXPECT_EQ(hub::HubTextFromWall("a\x01\x1b\x7f" "b"), "ab");
  // And come back as they went.
  const std::string line = "caf\x82 \xB3\xDB |12x";
  // The round trip gives the same bytes only for lines without control codes, since those are lost
  // on the way out.
  EXPECT_EQ(hub::WallTextFromHub(hub::HubTextFromWall(line)), line);
}

TEST(HubLinesTest, TheHubsAnswersAreReadOnlyAsAHubWouldGiveThem) {
  // Newest first, as asked; given back oldest first.
  std::vector<hub::HubLine> lines;
  std::string error;
  // The 2 is the most rows the caller asked for; two rows are just within it, and three are
  // refused further down.
  ASSERT_TRUE(hub::ReadLines({{"9", "0123456789abcdef", "Beta", "new"}, {"4", "fedcba9876543210", "Alpha", "old"}}, 2,
                             lines, error))
      << error;
  ASSERT_EQ(lines.size(), 2u);
  // The rows came as 9, 4 and stand in the vector as 4, 9, which is the order a wall is written
  // in, oldest at the top.
  EXPECT_EQ(lines[0].number, 4);
  EXPECT_EQ(lines[1].text, "new");
  struct Case {
    hub::Rows rows;
    std::string said;
  };
  // Each entry breaks one rule: numbers must fall from row to row (4 then 9 is refused, and so is
  // 9 twice), ids are lower-case hex and not as short as four digits, a number is digits only, the
  // origin must be there, the text has at most 1,000 characters, and a row has four columns. The
  // last entry has three rows where two were asked for.
  const std::vector<Case> refused = {
      {{{"4", "0123456789abcdef", "Beta", "x"}, {"9", "fedcba9876543210", "Beta", "y"}}, "not newest first"},
      {{{"9", "0123456789abcdef", "Beta", "x"}, {"9", "fedcba9876543210", "Beta", "y"}}, "each once"},
      {{{"9", "0123456789ABCDEF", "Beta", "x"}}, "has the id"},
      {{{"9", "0123", "Beta", "x"}}, "has the id"},
      {{{"9e3", "0123456789abcdef", "Beta", "x"}}, "number is 9e3"},
      {{{"9", "0123456789abcdef", "", "x"}}, "comes from"},
      {{{"9", "0123456789abcdef", "Beta", std::string(1001, 'x')}}, "longer than the hub's 1000"},
      {{{"9", "0123456789abcdef", "Beta"}}, "3 columns, not 4"},
      {{{"3", "a1a1a1a1", "B", "x"}, {"2", "b2b2b2b2", "B", "y"}, {"1", "c3c3c3c3", "B", "z"}}, "3 rows"},
  };
  // The cases share one error string, so a refusal has to put its own reason there; one left from
  // an earlier case would mostly lack the piece looked for.
  for (const Case& c : refused) {
    EXPECT_FALSE(hub::ReadLines(c.rows, 2, lines, error)) << c.said;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
  // 1,000 characters of four bytes each are a hub's line.
  std::string wide;
  // The four bytes are one character outside the basic plane, so this makes 1,000 characters in
  // 4,000 bytes. The limit has to count characters; counting bytes would refuse the line.
  for (int i = 0; i < 1000; ++i) wide += "\xF0\x9F\x98\x80";
  EXPECT_TRUE(hub::ReadLines({{"9", "0123456789abcdef", "Beta", wide}}, 1, lines, error)) << error;

  // A signature speaks for the hub only when no writer was at work.
  std::string signature;
  // Set by ReadSignature beside the signature, and true when the third value of the row is 0.
  bool settled = false;
  ASSERT_TRUE(hub::ReadSignature({{"12:12", "3", "0"}}, signature, settled, error));
  EXPECT_TRUE(settled);
  // Kept apart from the first signature so that the two can be compared below.
  std::string unsettled;
  ASSERT_TRUE(hub::ReadSignature({{"12:12", "3", "2"}}, unsettled, settled, error));
  EXPECT_FALSE(settled);
  // The two rows differ only in their third value. If both gave one signature, a state seen while
  // writers were busy would pass for the settled one, and a later sync could take the hub for
  // unchanged and miss their lines.
  EXPECT_NE(unsettled, signature);
}

TEST(HubLinesTest, TheHubsTextsReachTheTerminalWithTheirControlCodesShown) {
  // Codes below 0x20 become a caret and the character 0x40 higher: 0x07 gives ^G and 0x1B gives
  // ^[. DEL is shown as ^?. A C1 code and stray bytes are written as \x and two hex digits, while
  // whole UTF-8 characters pass unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"refused \x1b]0;OWNED\x07\x1b[2J", "refused ^[]0;OWNED^G^[[2J"},
      {"caf\xC3\xA9 \xE2\x98\xBA", "caf\xC3\xA9 \xE2\x98\xBA"},  // UTF-8 as it is
      {"\xC2\x9B" "31m and \x7F", "\\x9B31m and ^?"},           // a C1 code, DEL
      {"bad \xFF\xC3", "bad \\xFF\\xC3"},                      // bytes that are no UTF-8
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(hub::VisibleText(text), shown) << shown;
  // The limit counts what is kept of the text; the three dots come on top, so a limit of 10 gives
  // 13 characters.
  EXPECT_EQ(hub::VisibleText(std::string(50, 'x'), 10), std::string(10, 'x') + "...");
}

TEST(HubLinesTest, FormsAndNames) {
  // An empty answer means the form can be used; any other answer is the reason why not.
  EXPECT_EQ(hub::WhyNotAForm(hub::kDefaultForm), "");
  EXPECT_EQ(hub::WhyNotAForm("[{bbs}] {text}"), "");
  // Refused in turn: a form with no {text}, one that has it twice, one with a control code, and
  // one that is too long.
  EXPECT_NE(hub::WhyNotAForm("no text here"), "");
  EXPECT_NE(hub::WhyNotAForm("{text} {text}"), "");
  EXPECT_NE(hub::WhyNotAForm("{text} \x1b[31m"), "");
  EXPECT_NE(hub::WhyNotAForm("{text}" + std::string(61, '-')), "");
  // The last name has 24 characters, the most a name may have; the list of bad ones holds the same
  // pattern with 25.
  for (const char* good : {"Alpha", "a", "node-2_b", "X23456789012345678901234"}) EXPECT_TRUE(hub::IsBbsName(good)) << good;
  // A name opens with neither a dash nor an underscore and holds no space, quote, semicolon or
  // non-ASCII character.
  for (const char* bad : {"", "-a", "_a", "a b", "a'b", "a;b", "X234567890123456789012345", "\xC3\xA9"}) {
    EXPECT_FALSE(hub::IsBbsName(bad)) << bad;
  }
}

std::vector<OneLiner> Wall(const std::vector<std::string>& texts) {
  std::vector<OneLiner> lines;
  for (const std::string& t : texts) lines.emplace_back(t);
  return lines;
}

// Gives each entry the origin "Hub", so the expected removals can name ids alone.
std::vector<WallEntry> Entries(const std::vector<std::pair<std::string, std::string>>& id_text) {
  std::vector<WallEntry> out;
  for (const auto& [id, text] : id_text) out.push_back(WallEntry{"Hub", id, OneLiner(text)});
  return out;
}

std::vector<std::string> Texts(const std::vector<WallEntry>& entries) {
  std::vector<std::string> out;
  for (const WallEntry& e : entries) out.emplace_back(e.text.view());
  return out;
}

TEST(HubLinesTest, TheWallIsReadAgainstWhatTheLastSyncWrote) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> known;
    std::vector<std::string> wall;
    std::vector<std::string> added;
    std::vector<std::string> removed;  // ids (of the origin "Hub")
    // Whether the wall is just what the last sync wrote. It is false even where nothing needs
    // sending or removing beyond an oldest line that dropped off.
    bool same;
  };
  const std::vector<std::pair<std::string, std::string>> abc = {{"a1", "A"}, {"b1", "B"}, {"c1", "C"}};
  // What counts is where a known line is missing. With A, B, C known, a wall of B, C, D has lost A
  // from its top, which is only the oldest making room, so nothing is removed. A wall of A, C
  // still has the line before B, so B was taken off on purpose. When no known line is left at all,
  // nothing is taken as removed. Blank lines and the seed line of a fresh wall are not sent as new
  // ones.
  const std::vector<Case> cases = {
      {"a fresh wall", {}, {"Blank!", "Blank!", SeedLine(), "hi"}, {"hi"}, {}, false},
      {"unchanged", abc, {"A", "B", "C"}, {}, {}, true},
      {"a door added and let the oldest go", abc, {"B", "C", "D"}, {"D"}, {}, false},
      {"a caller repeated a line", abc, {"A", "B", "C", "C"}, {"C"}, {}, false},
      {"the sysop took one off", abc, {"A", "C"}, {}, {"b1"}, false},
      {"the sysop edited one", abc, {"A", "B2", "C"}, {"B2"}, {"b1"}, false},
      {"the sysop replaced the wall", abc, {"X", "Y"}, {"X", "Y"}, {}, false},
  };
  for (const Case& c : cases) {
    hub::SyncState state;
    state.known = Entries(c.known);
    const hub::WallChanges changes = hub::ReadChanges(Wall(c.wall), state, "Here");
    EXPECT_EQ(Texts(changes.added), c.added) << c.what;
    std::vector<hub::LineKey> removed;
    // Keys carry the origin in lower case: "Hub" in the entries becomes "hub" here, so a spelling
    // in another case names the same BBS.
    for (const std::string& id : c.removed) removed.push_back({"hub", id});
    EXPECT_EQ(changes.removed, removed) << c.what;
    EXPECT_EQ(changes.same, c.same) << c.what;
    for (const WallEntry& e : changes.added) {
      EXPECT_EQ(e.origin, "Here");
      // The known ids here have two characters, so a length of 32 shows that the id was made for
      // this line.
      EXPECT_EQ(e.id.size(), 32u);
    }
  }
}

TEST(HubLinesTest, ASyncStoppedHalfWayGivesTheSameIdsAndFindsWhichWallItLeft) {
  hub::SyncState state;
  state.known = Entries({{"a1", "A"}, {"b1", "B"}});
  state.pending = {WallEntry{"Here", "p1", OneLiner("N")}};
  // Stopped after sending N: the next sync sends it with the same id.
  hub::SyncState again = state;
  // N is matched with the pending entry by its text and takes that entry's id, by which the hub
  // can tell a line it already has. M was in no earlier attempt. at() makes an empty list a test
  // failure instead of a read past its end.
  EXPECT_EQ(hub::ReadChanges(Wall({"A", "B", "N", "M"}), again, "Here").added.at(0).id, "p1");

  // Stopped between saying what it would write and renaming the wall.
  state.rewriting = true;
  // The wall the stopped sync was about to put in place: A has dropped off the top, N has become a
  // known line, and R has come from another BBS.
  state.written = {WallEntry{"Hub", "b1", OneLiner("B")}, WallEntry{"Here", "p1", OneLiner("N")},
                   WallEntry{"There", "r1", OneLiner("R |08(There)")}};
  struct Case {
    std::vector<std::string> wall;
    std::vector<std::string> known_after;
    std::vector<std::string> added;
  };
  // The wall itself shows which side of the rename the sync stopped on. A, B, N still fits the old
  // known lines, so those stay and N is to be sent again. B, N, R is what was to be written, so
  // that becomes the known list and only lines after it are new.
  const std::vector<Case> cases = {
      {{"A", "B", "N"}, {"A", "B"}, {"N"}},                              // the rename was not done
      {{"A", "B", "N", "late"}, {"A", "B"}, {"N", "late"}},
      {{"B", "N", "R |08(There)"}, {"B", "N", "R |08(There)"}, {}},     // it was
      {{"B", "N", "R |08(There)", "late"}, {"B", "N", "R |08(There)"}, {"late"}},
  };
  for (const Case& c : cases) {
    // ReadChanges settles the open rewrite in the state it is given, so each case needs a copy
    // with rewriting still set.
    hub::SyncState s = state;
    const hub::WallChanges changes = hub::ReadChanges(Wall(c.wall), s, "Here");
    EXPECT_EQ(Texts(s.known), c.known_after) << c.wall.size();
    EXPECT_EQ(Texts(changes.added), c.added) << c.wall.size();
    EXPECT_FALSE(s.rewriting);
    // N is among the added lines only where the rename was not done; in the other two cases it is
    // already known and has no id to check here.
    if (!changes.added.empty() && Texts(changes.added)[0] == "N") {
      EXPECT_EQ(changes.added[0].id, "p1");
    }
  }
}

TEST(HubLinesTest, StateAndBlockListFilesKeepWhatTheyHold) {
  ScratchDir dir("qs-hub-state");
  const std::string wall = (dir.Path() / "quipstak.dat").string();
  hub::SyncState state;
  state.signature = "3:7:1|lines=10";
  // Spaces, a byte above 0x7F, a pipe code and an empty text are the values a line-based state
  // file could lose or split wrongly.
  state.known = {WallEntry{"Alpha", "a1", OneLiner("with spaces, \xB3 and |12")}, WallEntry{"B", "b2", OneLiner("")}};
  state.rewriting = true;
  state.written = {WallEntry{"Alpha", "a1", OneLiner("x")}};
  state.pending = {WallEntry{"Here", "p1", OneLiner("new\r\n")}};
  // Two BBSes' lines with one id are two lines.
  state.dropped = {{"alpha", "d1"}, {"beta", "d1"}, {"beta", "d2"}};
  ASSERT_EQ(hub::SaveSyncState(hub::SyncStatePath(wall), state), 0);
  hub::SyncState read;
  std::string error;
  ASSERT_TRUE(hub::LoadSyncState(hub::SyncStatePath(wall), read, error)) << error;
  EXPECT_EQ(read.signature, state.signature);
  EXPECT_EQ(read.known, state.known);
  EXPECT_EQ(read.written, state.written);
  EXPECT_TRUE(read.rewriting);
  EXPECT_EQ(read.pending, state.pending);
  EXPECT_EQ(read.dropped, state.dropped);

  // One unreadable entry makes the load fail as a whole; it is not skipped. Going on with part of
  // the known lines would make the rest look new and send them again.
  std::ofstream(hub::SyncStatePath(wall), std::ios::app) << "known zz\n";
  EXPECT_FALSE(hub::LoadSyncState(hub::SyncStatePath(wall), read, error));
  EXPECT_NE(error.find("damaged"), std::string::npos);
  std::ofstream(hub::SyncStatePath(wall), std::ios::trunc) << "something else\n";
  EXPECT_FALSE(hub::LoadSyncState(hub::SyncStatePath(wall), read, error));
  // No file is not an error: it is how a wall that was never synced looks. The state filled by
  // earlier loads must come back empty, so loading may not add to what it is given.
  EXPECT_TRUE(hub::LoadSyncState((dir.Path() / "none").string(), read, error));
  EXPECT_TRUE(read.known.empty());

  // An older file's dropped line without its origin is forgotten, not
  // taken for every BBS's line with that id.
  std::ofstream(hub::SyncStatePath(wall), std::ios::trunc) << "quipstack hub sync state 1\ndropped 6431\n";
  ASSERT_TRUE(hub::LoadSyncState(hub::SyncStatePath(wall), read, error)) << error;
  EXPECT_TRUE(read.dropped.empty());

  // Names as the sysop gave them, each once whatever its case.
  ASSERT_EQ(hub::SaveBlockList(hub::BlockListPath(wall), {"Alpha", "beta"}), 0);
  // Edits made by hand may bring Windows line ends and repeated names. The carriage return is cut
  // from Gamma, and ALPHA is dropped because Alpha came first and its spelling is kept.
  std::ofstream(hub::BlockListPath(wall), std::ios::app) << "Gamma\r\nALPHA\n";
  EXPECT_EQ(hub::LoadBlockList(hub::BlockListPath(wall)), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
  EXPECT_EQ(hub::FoldedNames(hub::LoadBlockList(hub::BlockListPath(wall))),
            (std::set<std::string>{"alpha", "beta", "gamma"}));
}

TEST(HubLinesTest, CommandLineMistakesAreRefusedBeforeAnyHubIsAsked) {
  ScratchDir dir("qs-hub-usage");
  // libpq takes a host that begins with a slash as the directory of a Unix socket. This one does
  // not exist, so a connection fails at once without any network.
  const std::string nowhere = "host=" + (dir.Path() / "no-server").string() + " dbname=hub";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string said;  // on standard error
  };
  // Exit code 2 is for a mistake on the command line. The hub named here cannot be reached, so a
  // check that came only after connecting would show up as exit code 3.
  std::vector<Case> cases = {
      {{"sync", "--hub", nowhere}, 2, "needs --hub CONNINFO and --bbs NAME"},
      {{"sync", "--bbs", "Alpha"}, 2, "needs --hub CONNINFO and --bbs NAME"},
      {{"sync", "--hub", nowhere, "--bbs", "Al pha"}, 2, "no BBS name"},
      {{"sync", "--hub", nowhere, "--bbs", "Alpha", "--form", "no text"}, 2, "{text} exactly once"},
      {{"sync", "--hub", nowhere, "--bbs", "Alpha", "--timeout", "0"}, 2, "--timeout takes a number"},
      {{"sync", "--hub", nowhere, "--bbs", "Alpha", "--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"sync", "--hub"}, 2, "--hub needs a value"},
      {{"hub"}, 2, "hub takes init, add-bbs"},
      {{"hub", "add-bbs", "--hub", nowhere}, 2, "needs one more word"},
      {{"hub", "init"}, 2, "needs --hub CONNINFO"},
      {{"hub", "block", "bad name!"}, 2, "needs a BBS name"},
      {{"hub", "add-bbs", "Bad Name!", "--hub", nowhere}, 2, "is no BBS name"},
      {{"hub", "limit", "Alpha", "--lines", "0", "--hub", nowhere}, 2, "--lines takes a number"},
      {{"hub", "hide", "--hub", nowhere}, 2, "--origin NAME for every line of a BBS"},
      {{"hub", "hide", "--origin", "no name!", "--hub", nowhere}, 2, "--origin takes a BBS name"},
  };
  if (hub::kBuiltWithPostgres) {
    // libpq's two lines as one, each readable.
    cases.push_back({{"sync", "--hub", nowhere, "--bbs", "Alpha"}, 3, "No such file or directory; Is the server"});
    cases.push_back({{"sync", "--hub", nowhere + " sslpassword=Hunter2", "--bbs", "Alpha"}, 2, "secret (sslpassword)"});
    // A connection string that is refused is the sysop's mistake: no retry
    // mends it, so even --follow ends at once.
    cases.push_back({{"sync", "--hub", nowhere + " password=Hunter2", "--bbs", "Alpha"}, 2, "~/.pgpass"});
    cases.push_back({{"sync", "--follow", "--hub", nowhere + " password=Hunter2", "--bbs", "Alpha"}, 2, "~/.pgpass"});
    // The quote is never closed, so libpq cannot parse the string at all, and the mistake is
    // reported as one of usage and not as a hub that is down.
    cases.push_back({{"hub", "init", "--hub", "host='unclosed"}, 2, "not one libpq reads"});
  } else {
    cases.push_back({{"sync", "--hub", nowhere, "--bbs", "Alpha"}, 1, "built without PostgreSQL"});
  }
  for (const Case& c : cases) {
    const ProgramResult r = RunProgram(QS_QSWALL_BINARY, c.args, dir.Path());
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args.back() << ": " << r.err;
    // What was given as a password must not come back in a message, since standard error often
    // ends up in a log.
    EXPECT_EQ(r.err.find("Hunter2"), std::string::npos);
    // A refused command leaves no wall file behind in a directory that had none.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / kDataFileName));
  }
}

// A hub in memory, that can do something to the wall while it answers.
class MemoryHub : public hub::HubLink {
 public:
  // Stores the lines sent, lets the test interfere, and only then builds the answer. Lines are
  // only ever appended, so the vector is in hub order and size + 1 is a number not yet used.
  bool Exchange(const hub::ExchangeRequest& request, hub::ExchangeResult& result, std::string&) override {
    for (const auto& [id, text] : request.add) {
      // A line is the same one only if both origin and id match. One sent again after a stopped
      // sync is therefore stored once, while another BBS may use the same id.
      const bool there = std::any_of(lines_.begin(), lines_.end(), [&](const hub::HubLine& l) {
        return l.origin == request.bbs && l.id == id;
      });
      if (!there) lines_.push_back(hub::HubLine{static_cast<int64_t>(lines_.size() + 1), id, request.bbs, text});
    }
    // The hook is emptied before it is called, so it runs during one exchange only and later syncs
    // are left undisturbed.
    if (meanwhile) std::exchange(meanwhile, nullptr)();
    result.taken = request.add.size();
    // The count of lines is enough for a signature here because lines are neither removed nor
    // changed.
    result.signature = std::to_string(lines_.size());
    result.unchanged = request.add.empty() && result.signature == request.signature;
    // With 12 lines and the newest 10 asked for, this starts at index 2. The comparison comes
    // first because the subtraction is unsigned and would wrap when there are fewer lines than
    // asked for.
    const size_t first = lines_.size() > request.newest ? lines_.size() - request.newest : 0;
    result.lines.assign(lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.end());
    return true;
  }
  bool WaitForNews(int, std::string&) override { return false; }
  void Add(const std::string& origin, const std::string& text) {
    lines_.push_back(hub::HubLine{static_cast<int64_t>(lines_.size() + 1), hub::NewLineId(), origin, text});
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const hub::HubLine& l : lines_) out.push_back(l.text);
    return out;
  }
  // Run once in the middle of the next Exchange, after the sync has read the wall and before it
  // writes the new one.
  std::function<void()> meanwhile;

 private:
  std::vector<hub::HubLine> lines_;
};

TEST(HubLinesTest, ALineAddedWhileTheHubAnswersStaysOnTheWallAndGoesOutNext) {
  ScratchDir dir("qs-hub-late");
  hub::SyncSettings settings;
  settings.wall_path = (dir.Path() / kDataFileName).string();
  settings.bbs = "Here";
  // More than the five lines this test uses, so no line drops off because the wall is full.
  settings.line_count = 10;
  auto add = [&](const std::string& text) {
    std::string message;
    ASSERT_TRUE(EditWall(settings.wall_path, true, [&](std::vector<OneLiner>& lines, std::string&) {
      lines.emplace_back(text);
      return EditOutcome::kWrite;
    }, message)) << message;
  };
  auto wall = [&] {
    std::vector<std::string> texts;
    for (const OneLiner& l : ReadWall(settings.wall_path).lines) texts.emplace_back(l.view());
    return texts;
  };
  MemoryHub memory;
  add("one");
  memory.Add("There", "hello");
  ASSERT_TRUE(hub::SyncWall(memory, settings).ok);
  // The hub had "hello" first and numbered "one" after it. The wall takes the hub's order, so
  // "hello" moves above the line that was on the wall before it.
  EXPECT_EQ(wall(), (std::vector<std::string>{"hello |08(There)", "one"}));

  add("two");
  // Adds through the same EditWall a door's line would take, at the moment when the sync's picture
  // of the wall is already old.
  memory.meanwhile = [&] { add("typed meanwhile"); };
  const hub::SyncOutcome outcome = hub::SyncWall(memory, settings);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.pushed, 1u);
  EXPECT_EQ(wall(), (std::vector<std::string>{"hello |08(There)", "one", "two", "typed meanwhile"}));
  // The late line was not in the request, so the hub must not have it yet, although it is on the
  // wall.
  EXPECT_EQ(memory.Texts(), (std::vector<std::string>{"hello", "one", "two"}));

  memory.Add("There", "after");
  ASSERT_TRUE(hub::SyncWall(memory, settings).ok);
  // "after" reached the hub before this sync sent the late line, so it gets number 4 and "typed
  // meanwhile" number 5. The wall then shows them in that order, with the late line moved down.
  EXPECT_EQ(memory.Texts(), (std::vector<std::string>{"hello", "one", "two", "after", "typed meanwhile"}));
  EXPECT_EQ(wall(), (std::vector<std::string>{"hello |08(There)", "one", "two", "after |08(There)", "typed meanwhile"}));

  // Nothing new: the wall is left alone.
  const hub::SyncOutcome idle = hub::SyncWall(memory, settings);
  ASSERT_TRUE(idle.ok);
  // Writing the wall again with the same content would be needless work and one more chance to
  // collide with a door.
  EXPECT_FALSE(idle.rewritten);
  EXPECT_EQ(idle.pushed, 0u);
}

}  // namespace
