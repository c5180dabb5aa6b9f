// The drop file's whole record (Door.Drop) from every reader: the real name
// and the alias, the record number, the security level, the location, the
// BBS, the emulation and the node, and what a format does not hold left
// empty.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/door_fixture.h"

namespace {

struct Record {
  std::string real_name, alias;
  std::optional<int32_t> record_number, security_level;
  std::string location, bbs_name, emulation;
  std::optional<int32_t> node;
  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& os, const std::optional<int32_t>& n) {
  return n ? os << *n : os << "none";
}
std::ostream& operator<<(std::ostream& os, const Record& r) {
  return os << "{real '" << r.real_name << "', alias '" << r.alias << "', record " << r.record_number
            << ", security " << r.security_level << ", location '" << r.location << "', bbs '" << r.bbs_name
            << "', emulation '" << r.emulation << "', node " << r.node << "}";
}

Record FromDoor() {
  const DropRecord& d = Door.Drop;
  return {d.RealName.str(), d.Alias.str(), d.RecordNumber, d.SecurityLevel, d.Location.str(), d.BbsName.str(),
          d.Emulation.str(), d.Node};
}

// A file of the lines given, each ended by CR LF; other lines are "X".
std::string Lines(int count, std::vector<std::pair<int, std::string>> set) {
  std::vector<std::string> lines(static_cast<size_t>(count), "X");
  for (auto& [n, text] : set) lines[static_cast<size_t>(n - 1)] = text;
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

class DropRecordTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseTempDir();
  }
};

TEST_F(DropRecordTest, EveryReaderFillsWhatItsFormatHolds) {
  struct Case {
    const char* name;
    std::string file;
    void (*reader)();
    Record expected;
  };
  const Case cases[] = {
      {"DOOR.SYS",
       Lines(36, {{4, "3"}, {10, "JOHN Q PUBLIC"}, {11, "Anytown, USA"}, {15, "30"}, {20, "GR"}, {26, "7"},
                  {36, "Darkstar"}}),
       [] { ReadDoorSys(); },
       {"John Q Public", "Darkstar", 7, 30, "Anytown, USA", "", "ANSI", 3}},
      // The 35 lines older BBSes write: no alias.
      {"DOOR.SYS", Lines(35, {{10, "JOHN"}, {20, "7E"}}), [] { ReadDoorSys(); },
       {"John", "", std::nullopt, std::nullopt, "X", "", "7BIT", std::nullopt}},
      {"DORINFO1.DEF",
       Lines(12, {{1, "THE TEST BBS"}, {7, "MARY"}, {8, "SMITH"}, {9, "ANYTOWN"}, {10, "2"}, {11, "100"}}),
       [] { ReadDorinfo("DORINFO1.DEF"); },
       {"Mary Smith", "", std::nullopt, 100, "ANYTOWN", "The Test Bbs", "AVATAR", std::nullopt}},
      {"CALLINFO.BBS", Lines(31, {{1, "JOHN SMITH"}, {3, "ANYTOWN"}, {4, "50"}, {6, "COLOR"}, {8, "1234"}}),
       [] { ReadCallinfo(); },
       {"John Smith", "", 1234, 50, "ANYTOWN", "", "ANSI", std::nullopt}},
      {"CHAIN.TXT",
       Lines(23, {{1, "12"}, {2, "DARKSTAR"}, {3, "John Smith"}, {11, "255"}, {14, "0"}, {22, "WWIV TEST BBS"}}),
       [] { ReadChainFile("CHAIN.TXT"); },
       {"John Smith", "DARKSTAR", 12, 255, "", "Wwiv Test Bbs", "ASCII", std::nullopt}},
      {"DOOR32.SYS",
       Lines(11, {{1, "2"}, {2, "7"}, {3, "115200"}, {4, "Mystic BBS 1.12"}, {5, "42"}, {6, "John Smith"},
                  {7, "Darkstar"}, {8, "20"}, {9, "45"}, {10, "3"}, {11, "2"}}),
       [] { ReadDoor32Sys("DOOR32.SYS"); },
       {"John Smith", "Darkstar", 42, 20, "", "Mystic Bbs 1.12", "RIP", 2}},
  };
  for (const Case& c : cases) {
    Door.Drop = DropRecord{};
    std::ofstream(c.name, std::ios::binary) << c.file;
    c.reader();
    EXPECT_EQ(FromDoor(), c.expected) << c.name;
  }
}

TEST_F(DropRecordTest, TheRecordLeavesTheLibrarysOwnFieldsAsTheyWere) {
  // DOOR32.SYS shows the caller by the handle; the real name is kept apart.
  std::ofstream("DOOR32.SYS", std::ios::binary)
      << Lines(11, {{1, "0"}, {6, "John Smith"}, {7, "Darkstar"}, {9, "45"}, {10, "1"}, {11, "2"}});
  ReadDoor32Sys("DOOR32.SYS");
  EXPECT_EQ(Door.UserName, "Darkstar");
  EXPECT_EQ(Door.Drop.RealName, "John Smith");
  EXPECT_EQ(Door.LineNumber, 2);
}

}  // namespace
