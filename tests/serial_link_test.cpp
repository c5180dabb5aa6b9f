// The serial link on the scripted PC: the INT 14h calls of each operation,
// the carrier watch, the program-end handler and the local door.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "door/setup/door_internals.h"
#include "tests/support/door_fixture.h"

namespace {

// Checks the link from two sides: the INT 14h calls the scripted PC records in pc_.calls, and the
// state left in Door and Internals.
class SerialLinkTest : public DoorTest {
 protected:
  // Opens the link for a 2400 baud caller on port 1 and then clears the log, so a test sees only
  // the calls it makes itself.
  void Remote(bool fossil = true) {
    pc_.fossil = fossil;
    Door.BaudText = "2400";
    Door.ComPort = 1;
    OpenLink();
    pc_.ClearLog();
  }

  // AH of each INT 14h call, in order.
  std::vector<uint8_t> FossilCalls() const {
    std::vector<uint8_t> ah;
    for (const auto& c : pc_.calls) {
      if (c.vector == 0x14) ah.push_back(c.in.AH());
    }
    return ah;
  }

  static void SecondHandler() { ++second_handler_runs; }
  // Static because an exit handler is a plain function with no object. The count outlives a test,
  // so one that reads it must set it to zero first.
  static inline int second_handler_runs = 0;
};

TEST_F(SerialLinkTest, SpeedCodeComesFromTheFirstCharacterOrTheWholeText19200) {
  // The first character decides, so "38400" gives 2 as "300" does, and "115200" gives 4 as "1200"
  // does. The exception is the exact text "19200": "192000" falls back to its '1' and gives 4, not
  // 8. A first character without a code, and an empty text, give 0.
  const struct {
    const char* baud;
    uint8_t code;
  } cases[] = {
      {" 150", 1}, {"300", 2},  {"38400", 2}, {"600", 3},   {"1200", 4}, {"14400", 4},
      {"2400", 5}, {"4800", 6}, {"9600", 7},  {"19200", 8}, {"57600", 0}, {"115200", 4},
      {"192000", 4}, {"", 0},   {"x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeedCode(c.baud), c.code) << '"' << c.baud << '"';
}

TEST_F(SerialLinkTest, OpenLinkLoadsTheInitialisationCall) {
  Door.BaudText = "9600";
  Door.ComPort = 2;
  OpenLink();
  ASSERT_EQ(pc_.calls.size(), 1u);
  const pc::Registers& in = pc_.calls[0].in;
  EXPECT_EQ(pc_.calls[0].vector, 0x14);
  // AH = 04h is the driver's initialise function. CL, 07h, matches the code SpeedCode gives for
  // 9600, and DX takes Door.ComPort as it stands, with nothing subtracted.
  EXPECT_EQ(in.ax, 0x0400);
  EXPECT_EQ(in.bx, 0x0000);
  EXPECT_EQ(in.cx, 0x0307);
  EXPECT_EQ(in.dx, 0x0002);
}

TEST_F(SerialLinkTest, AFossilAnswerRegistersCloseLinkOnceAcrossASecondOpen) {
  pc::SetExitProc(SecondHandler);
  Door.BaudText = "2400";
  OpenLink();
  EXPECT_TRUE(Door.FossilActive);
  EXPECT_EQ(pc::ExitProc(), &CloseLink);
  EXPECT_EQ(Internals.SavedExitHook, &SecondHandler);

  OpenLink();  // after a DOS shell
  // The second open does call the driver again; only the chain of exit handlers stays as the first
  // open left it.
  EXPECT_EQ(pc_.CountCallsAH(0x14, 0x04), 2u);
  EXPECT_EQ(pc::ExitProc(), &CloseLink);
  EXPECT_EQ(Internals.SavedExitHook, &SecondHandler) << "registering twice would make CloseLink hand on to itself";
}

TEST_F(SerialLinkTest, WithoutAFossilNothingIsRegistered) {
  pc::SetExitProc(SecondHandler);
  pc_.fossil = false;
  Door.BaudText = "2400";
  OpenLink();
  EXPECT_FALSE(Door.FossilActive);
  EXPECT_EQ(pc::ExitProc(), &SecondHandler);
}

TEST_F(SerialLinkTest, ProgramEndDrainsReleasesAndHandsOnToTheEarlierHandler) {
  second_handler_runs = 0;
  pc::SetExitProc(SecondHandler);
  Door.ComPort = 3;
  Door.BaudText = "2400";
  OpenLink();
  pc_.ClearLog();
  // Halt runs the exit handlers and then throws, so the test goes on and can look at what they
  // did.
  EXPECT_THROW(pc::Halt(0), pc::Halted);
  // The order matters: 08h lets waiting output leave before 05h gives up the driver.
  EXPECT_EQ(FossilCalls(), (std::vector<uint8_t>{0x08, 0x05}));
  EXPECT_EQ(pc_.calls[0].in.bx, 0x0000);
  EXPECT_EQ(pc_.calls[0].in.dx, 3);
  EXPECT_EQ(pc_.calls[1].in.dx, 3);
  EXPECT_EQ(pc_.drains, 1);
  EXPECT_EQ(pc_.releases, 1);
  EXPECT_EQ(second_handler_runs, 1);
  EXPECT_EQ(pc::ExitProc(), nullptr);
}

TEST_F(SerialLinkTest, EachByteIsPrecededByACarrierTest) {
  Remote();
  SendText("hi");
  // One status call (03h) and one send (01h) for each byte, so a carrier lost in the middle of a
  // text is noticed at the next byte.
  EXPECT_EQ(FossilCalls(), (std::vector<uint8_t>{0x03, 0x01, 0x03, 0x01}));
  EXPECT_EQ(pc_.calls[1].in.ax, 0x0100 | 'h');
  EXPECT_EQ(pc_.calls[1].in.dx, 1);
  EXPECT_EQ(Sent(), "hi");
  EXPECT_TRUE(Door.Online);
}

TEST_F(SerialLinkTest, ALostCarrierDropsTheByteAndTheCallButBytesFlowWhenItReturns) {
  Remote();
  pc_.carrier = false;
  SendByte('a');
  EXPECT_FALSE(Door.Online);
  EXPECT_EQ(pc_.CountCallsAH(0x14, 0x01), 0u);
  EXPECT_EQ(Sent(), "");

  pc_.carrier = true;
  // SendByte goes by the carrier found at this moment and not by Online, which is still false
  // here.
  SendByte('b');
  EXPECT_EQ(Sent(), "b");
  EXPECT_FALSE(Door.Online) << "only the door's start sets Online";
}

TEST_F(SerialLinkTest, StatusAndReceiveReadTheirBits) {
  Remote();
  LinkState s = LinkStatus();
  EXPECT_FALSE(s.data_ready);
  EXPECT_TRUE(s.carrier);
  pc_.CallerTypes("k");
  pc_.carrier = false;
  s = LinkStatus();
  EXPECT_TRUE(s.data_ready);
  EXPECT_FALSE(s.carrier);
  EXPECT_EQ(ReceiveByte(), 'k');
  EXPECT_TRUE(Door.Online) << "the status call alone decides nothing";
  // ReceiveByte makes its 02h call with no status call of its own, so looking at data_ready first
  // is left to its caller.
  EXPECT_EQ(FossilCalls(), (std::vector<uint8_t>{0x03, 0x03, 0x02}));
}

TEST_F(SerialLinkTest, PurgeAndFlushWithAFossilAreSingleDriverCalls) {
  Remote();
  pc_.CallerTypes("typed ahead");
  PurgeInput();
  EXPECT_EQ(FossilCalls(), (std::vector<uint8_t>{0x0A}));
  EXPECT_TRUE(pc_.line_in.empty());

  pc_.ClearLog();
  FlushLink();
  EXPECT_EQ(FossilCalls(), (std::vector<uint8_t>{0x08, 0x0A}));
  for (const auto& c : pc_.calls) EXPECT_EQ(c.in.bx, 0x0000);
}

TEST_F(SerialLinkTest, WithoutAFossilPurgeReadsUntilNothingWaitsAndFlushDoesNotWait) {
  for (size_t waiting : {0u, 1u, 300u}) {
    Remote(false);
    pc_.CallerTypes(std::string(waiting, 'z'));
    pc_.carrier = false;  // not looked at while draining
    FlushLink();
    EXPECT_TRUE(pc_.line_in.empty()) << waiting;
    EXPECT_EQ(pc_.CountCallsAH(0x14, 0x02), waiting);
    // One status call comes before each read, and a last one finds nothing: 300 waiting bytes take
    // 300 reads and 301 status calls, and an empty line takes a single status call.
    EXPECT_EQ(pc_.CountCallsAH(0x14, 0x03), waiting + 1);
    EXPECT_EQ(pc_.CountCallsAH(0x14, 0x08), 0u);
    EXPECT_EQ(pc_.CountCallsAH(0x14, 0x0A), 0u);
    pc_.carrier = true;
  }
}

TEST_F(SerialLinkTest, SendingAnEmptyTextMakesNoCall) {
  Remote();
  SendText("");
  EXPECT_TRUE(pc_.calls.empty());
}

TEST_F(SerialLinkTest, ALocalDoorMakesNoSerialCallYetLogsEveryByte) {
  UseTempDir();
  // A speed of "0" marks the door as local.
  Door.BaudText = "0";
  Door.LogFileName = "CHAT.LOG";
  OpenLog("Log opened");
  ASSERT_TRUE(Door.LogOpen);
  pc_.CallerTypes("x");  // even with bytes on the line, a local door never asks

  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"OpenLink", [] { OpenLink(); }},
      {"SendByte", [] { SendByte('A'); }},
      {"SendText", [] { SendText("bc"); }},
      {"LinkStatus", [] { LinkStatus(); }},
      {"ReceiveByte", [] { ReceiveByte(); }},
      {"PurgeInput", [] { PurgeInput(); }},
      {"FlushLink", [] { FlushLink(); }},
  };
  for (const auto& [name, run] : operations) {
    pc_.ClearLog();
    run();
    EXPECT_EQ(pc_.CountCalls(0x14), 0u) << name;
  }
  EXPECT_FALSE(Door.FossilActive);
  // OpenLink was among the operations run above, yet it left no exit handler behind.
  EXPECT_EQ(pc::ExitProc(), nullptr);
  EXPECT_TRUE(Door.Online);
  const LinkState s = LinkStatus();
  EXPECT_FALSE(s.data_ready);
  EXPECT_TRUE(s.carrier);

  CloseLog("Log closed");
  std::ifstream in("CHAT.LOG", std::ios::binary);
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The 'A' of SendByte and the "bc" of SendText stand together in the log, though neither reached
  // the line.
  EXPECT_NE(log.find("at 09:05pm on Tuesday 03-14-95\r\nAbc\x1b[0m\r\n** Log closed"), std::string::npos) << log;
  EXPECT_EQ(Sent(), "");
}

}  // namespace
