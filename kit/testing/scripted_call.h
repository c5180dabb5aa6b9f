/// @file
/// A whole call on the scripted PC for a door's tests: the command line, what
/// the caller types, the sysop's keys, the clock and the hang-up, as a script
/// of steps; then what the caller was sent and the caller's screen.
///
///   quipstack::kit::testing::ScriptedCall call;
///   call.Type("1").WaitFor("-- End --").Type(" q");
///   EXPECT_EQ(call.Run(RunMyDoor), 0);
///   EXPECT_TRUE(call.WasSent("Thanks for reading"));
///
/// Link Quipstack::kit_testing. The steps run one after another while the
/// door waits for a key; once the last one is done and the door has had a
/// few turns of its wait to act on it (time that ran out, say), the caller
/// hangs up, so a test never hangs. Needs no test framework.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scripted_pc.h"

namespace quipstack::kit::testing {

class ScriptedCall {
 public:
  ScriptedCall();
  ~ScriptedCall();
  ScriptedCall(const ScriptedCall&) = delete;
  ScriptedCall& operator=(const ScriptedCall&) = delete;

  /// The words after the program's name; the default is a remote caller on
  /// COM1 at 38400: {"/1", "/38400", "Jane", "Caller"}.
  ScriptedCall& Args(std::vector<std::string> args);

  /// The caller types the keys, one each time the door has read the one
  /// before.
  ScriptedCall& Type(std::string_view keys);
  /// A key on the sysop's keyboard: a character and its BIOS scan code (a
  /// function key has character 0: Alt-C is 0 and 46, PgUp 0 and 73).
  ScriptedCall& SysopPresses(uint8_t ch, uint8_t scan);
  /// The sysop starts a chat (Alt-C), types the text and ends it (Esc).
  ScriptedCall& SysopChats(std::string_view text);
  /// The clock moves on while the door waits.
  ScriptedCall& Wait(double seconds);
  /// Waits until the caller has been sent the text (after what an earlier
  /// WaitFor found). When the door waits for a key and the text has not come,
  /// the call fails: Failure() says so and the caller hangs up.
  ScriptedCall& WaitFor(std::string_view text);
  /// The caller hangs up (the carrier drops).
  ScriptedCall& HangUp();

  /// Gives a scratch directory made for this call and makes it the current
  /// one until the call is destroyed; put the door's files there.
  const std::filesystem::path& ScratchDirectory();
  /// Writes a file of the door's, relative to the current directory.
  void WriteFile(const std::string& name, std::string_view contents) const;

  /// Runs the door's entry as kit::Main would (the library started, the entry
  /// run, then kit::End(0)) and gives its exit code.
  int Run(void (*entry)());

  /// Everything the caller was sent.
  const std::string& Sent() const;
  bool WasSent(std::string_view text) const { return Sent().find(text) != std::string::npos; }
  /// A row of the caller's screen as the library's model holds it, trailing
  /// blanks removed (empty when there is no model).
  std::string ScreenRow(int row) const;
  /// Every row, each with a new line.
  std::string Screen() const;
  /// What the door wrote to the sysop's log, and last, once the door has said
  /// how the call ended, "call ended: " and how.
  std::string SysopLog() const;
  /// How the door said the call ended ("normal", "hung up").
  const std::string& HowTheCallEnded() const { return machine_.call_end; }
  /// Empty, or what the script waited for in vain.
  const std::string& Failure() const { return failure_; }

  pc::ScriptedPC& Machine() { return machine_; }

 private:
  struct Step {
    enum class Kind { kType, kSysopKey, kWait, kWaitFor, kHangUp } kind;
    std::string text;
    uint8_t ch = 0;
    uint8_t scan = 0;
    double seconds = 0;
  };
  void OnKeyPoll(pc::ScriptedPC& machine);

  pc::ScriptedPC machine_;
  std::vector<std::string> args_{"/1", "/38400", "Jane", "Caller"};
  std::vector<Step> steps_;
  size_t step_ = 0;
  size_t typed_ = 0;         ///< characters of the current Type step sent
  size_t found_up_to_ = 0;   ///< where the next WaitFor looks from
  size_t idle_polls_ = 0;    ///< polls since the caller was last sent a byte
  size_t sent_at_last_poll_ = 0;
  size_t polls_after_script_ = 0;
  std::string failure_;
  std::filesystem::path scratch_;
  std::filesystem::path old_directory_;
};

}  // namespace quipstack::kit::testing
