// The question after the wall and the field that adds a one-liner.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/add_line.h"
#include "app/program.h"
#include "app/wall.h"
#include "app/wall_config.h"
#include "tests/support/door_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kOldWall = "One\r\nTwo\r\nThree\r\n";
const std::string kField(77, '\xF9');

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class AddLineTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseTempDir();
    Config = WallConfig{};
    Config.AskText = "Add a line?";
    Config.InputHeading = "Your line:";
    Config.PromptChar = '>';
    Config.LineCount = 3;
    std::ofstream(kDataFileName, std::ios::binary) << kOldWall;
    OpenForCaller();
  }

  // The caller types the script one byte at a time, each once the door has
  // read the one before; when it runs out the screen is kept and the line
  // drops, so no test can hang.
  void Script(std::string bytes) {
    script_ = std::move(bytes);
    pc_.on_key_poll = [this](pc::ScriptedPC& pc) {
      ++polls_after_script_;
      if (!pc.line_in.empty() || !pc.carrier) return;
      if (!script_.empty()) {
        pc.line_in.push_back(static_cast<uint8_t>(script_.front()));
        script_.erase(0, 1);
        polls_after_script_ = 0;
        return;
      }
      for (int row = 0; row < 24; ++row) screen_[static_cast<size_t>(row)] = pc.ScreenRowTrimmed(row);
      pc.carrier = false;
    };
  }

  // Runs the dialog to its end; the exit code.
  int Ask() {
    try {
      AskForLine();
    } catch (const pc::Halted& h) {
      return h.exit_code;
    }
    return -1;
  }

  std::string Wall() const { return ReadFile(kDataFileName); }
  // What the caller saw after the question was put.
  std::string AfterQuestion() const {
    const size_t at = Sent().find("Yes");
    return at == std::string::npos ? std::string() : Sent().substr(at + 3);
  }

  std::string script_;
  std::vector<std::string> screen_ = std::vector<std::string>(24);
  int polls_after_script_ = 0;
};

TEST_F(AddLineTest, TheAnswerDecidesWhatHappens) {
  struct Case {
    std::string keys;
    std::string wall;    // the file afterwards
    std::string notice;  // seen by the caller after the question
  };
  const std::string added = "Two\r\nThree\r\nHello\r\n";
  const std::vector<Case> cases = {
      {"yHello\r", added, "Oneliner has been added!"},
      {"YHello\r", added, "Oneliner has been added!"},
      {"\rHello\r", added, "Oneliner has been added!"},         // Enter counts as yes
      {"#1 xq\x1b" "zyHello\r", added, "Oneliner has been added!"},  // other keys are ignored
      {"n", kOldWall, "No "},
      {"N", kOldWall, "No "},
      {"yHel\x1b", kOldWall, "Aborted!"},
      {"y\r", kOldWall, "Aborted!"},
  };
  for (const Case& c : cases) {
    std::ofstream(kDataFileName, std::ios::binary) << kOldWall;
    pc_.line_out.clear();
    pc_.carrier = true;
    Door.Online = true;
    Script(c.keys);
    EXPECT_EQ(Ask(), 0) << c.keys;
    EXPECT_EQ(Wall(), c.wall) << c.keys;
    const std::string after = AfterQuestion();
    EXPECT_NE(after.find(c.notice), std::string::npos) << c.keys;
    EXPECT_EQ(after.find('#'), std::string::npos) << "ignored keys are not echoed";
    // Every path ends with the credit line.
    EXPECT_NE(after.find(std::string("Quipstack v1.1 written by ") + kAuthorCredit), std::string::npos) << c.keys;
  }
}

TEST_F(AddLineTest, TypeAheadCannotAnswerTheQuestion) {
  pc_.CallerTypes("n");
  Script("yMine\r");
  EXPECT_EQ(Ask(), 0);
  EXPECT_EQ(Wall(), "Two\r\nThree\r\nMine\r\n");
}

TEST_F(AddLineTest, HotKeysWaitWhileTheQuestionIsPutAndWorkInTheField) {
  constexpr uint8_t kPgUp = 73;  // the sysop's key that gives the caller a minute
  Door.SecondsLeft = 600;
  pc_.PressKey(0, kPgUp);
  Script("n");
  EXPECT_EQ(Ask(), 0);
  EXPECT_LE(Door.SecondsLeft, 600);

  std::ofstream(kDataFileName, std::ios::binary) << kOldWall;
  pc_.carrier = true;
  Door.Online = true;
  Door.SecondsLeft = 600;
  Script("yHi\r");
  bool pressed = false;
  pc_.on_key_poll = [this, &pressed, caller = pc_.on_key_poll](pc::ScriptedPC& pc) {
    // Once the answer has been read the door waits in the field.
    if (!pressed && script_ == "Hi\r" && pc.line_in.empty()) {
      pc.PressKey(0, kPgUp);
      pressed = true;
    }
    caller(pc);
  };
  EXPECT_EQ(Ask(), 0);
  EXPECT_TRUE(pressed);
  EXPECT_GT(Door.SecondsLeft, 600);
  EXPECT_EQ(Wall(), "Two\r\nThree\r\nHi\r\n");
}

TEST_F(AddLineTest, NoOverwritesYesWhereverTheQuestionEnds) {
  for (const std::string ask : {"Add a line?", ""}) {
    Config.AskText = ask;
    ClearScreen();
    pc_.line_out.clear();
    pc_.carrier = true;
    Door.Online = true;
    Script("n");
    EXPECT_EQ(Ask(), 0);
    // From the column after "Yes" back to where it began: the blank after
    // the question text (column 0 for an empty one) stays.
    EXPECT_NE(Sent().find("\x1b[36m" + ask + " \x1b[1;37mYes\x1b[3DNo "), std::string::npos) << '"' << ask << '"';
  }
}

TEST_F(AddLineTest, TheFieldSitsUnderTheQuestionAndClimbsAtTheBottom) {
  struct Case {
    int question_row;
    int heading_row, field_row, notice_row;
  };
  // UserRows 24: the last row is 23.
  const std::vector<Case> cases = {
      {10, 12, 13, 14},
      {20, 21, 22, 23},  // the heading overwrites the question
      {22, 21, 22, 23},  // the field overwrites it
      {23, 21, 22, 23},  // the notice overwrites its start
  };
  for (bool pipe_codes : {true, false}) {
    for (const Case& c : cases) {
      Config.PipeCodes = pipe_codes;
      ClearScreen();
      // The three line ends before the question scroll at the bottom row.
      GotoXY(0, static_cast<uint8_t>(c.question_row == 23 ? 23 : c.question_row - 3));
      pc_.carrier = true;
      Door.Online = true;
      Script("y");
      EXPECT_EQ(Ask(), 0);
      const std::string where = "question on row " + std::to_string(c.question_row) +
                                (pipe_codes ? " with pipe codes" : " without");
      EXPECT_EQ(screen_[static_cast<size_t>(c.heading_row)], "Your line:") << where;
      EXPECT_EQ(screen_[static_cast<size_t>(c.field_row)], ">" + kField) << where;
      if (pipe_codes) {
        EXPECT_EQ(screen_[static_cast<size_t>(c.notice_row)].substr(0, 28), "Pipe Color Codes are Enabled") << where;
      } else if (c.question_row == 10) {
        EXPECT_EQ(screen_[static_cast<size_t>(c.notice_row)], "") << where;
      }
      if (c.question_row == 10) {
        EXPECT_EQ(screen_[10], "Add a line? Yes") << where;
        EXPECT_EQ(screen_[11], "") << where;
      }
      if (c.question_row == 23 && !pipe_codes) {
        EXPECT_EQ(screen_[23], "Add a line? Yes") << where;
      }
    }
  }
}

TEST_F(AddLineTest, TheFieldTakesAtMostSeventySevenCharacters) {
  Config.LineCount = 10;
  Script("y" + std::string(80, 'a') + "\r");
  EXPECT_EQ(Ask(), 0);
  EXPECT_EQ(Wall(), kOldWall + std::string(77, 'a') + "\r\n");
}

TEST_F(AddLineTest, ACallThatEndsInTheFieldStoresWhatWasTyped) {
  Script("yHalf a li");
  EXPECT_EQ(Ask(), 0);
  EXPECT_EQ(Wall(), "Two\r\nThree\r\nHalf a li\r\n");
}

TEST_F(AddLineTest, ACallThatEndsAtTheQuestionEndsTheDoorAtOnce) {
  Script("");
  EXPECT_EQ(Ask(), 0);
  EXPECT_EQ(Wall(), kOldWall);
  EXPECT_LT(polls_after_script_, 5) << "the wait goes on after the call has ended";
  EXPECT_EQ(pc_.ScreenRowTrimmed(0), std::string("Quipstack v1.1 written by ") + kAuthorCredit);
}

TEST_F(AddLineTest, TimeRunningOutAtTheQuestionEndsTheDoor) {
  Door.SecondsLeft = 0;
  pc_.on_key_poll = [this](pc::ScriptedPC&) { ++polls_after_script_; };
  EXPECT_EQ(Ask(), 0);
  EXPECT_EQ(Wall(), kOldWall);
  EXPECT_NE(AfterQuestion().find("Sorry, but your time is up!"), std::string::npos);
  EXPECT_LT(polls_after_script_, 5);
}

TEST_F(AddLineTest, AFailedSaveIsNotReportedAsAdded) {
  fs::create_directory(std::string(kDataFileName) + ".tmp");
  Script("yLost\r");
  EXPECT_EQ(Ask(), pc::kDiskWriteError);
  EXPECT_EQ(Wall(), kOldWall);
  EXPECT_EQ(Sent().find("Oneliner has been added!"), std::string::npos);
}

}  // namespace
