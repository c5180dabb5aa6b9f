// A door on the scripted PC, started as the program starts it, for each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/door.h"
#include "platform/scripted_pc.h"
#include "platform/sysop/video_buffer.h"  // the library's tests read the screen's cells

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs InitDoor again after changing the scripted PC, and clears the log.
  void Restart();
  // Starts the door as OpenDoor leaves it for a caller: remote (FOSSIL
  // answering) or local, ANSI or not, with the screen model built, the
  // cursor home and CurrentAttr 7. The log of calls and the line are cleared.
  void OpenForCaller(bool remote = true, bool ansi = true);
  // Makes a fresh, empty working directory the current one for this test.
  std::filesystem::path UseTempDir();

  // Bytes the caller has received, and clearing them.
  std::string Sent() const { return pc_.line_out; }
  std::string TakeSent() {
    std::string s = pc_.line_out;
    pc_.line_out.clear();
    return s;
  }

  pc::ScriptedPC pc_;
  std::filesystem::path old_dir_;
  std::filesystem::path temp_dir_;
};

// Byte string from a literal that may hold NULs and high bytes.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}
