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
///
/// Several nodes on one directory: kit/testing/scripted_nodes.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/call.h"
#include "kit/testing/drop_files.h"
#include "platform/scripted_pc.h"

namespace quipstack::kit::testing {

/// One call on the scripted PC: the script of steps, the run and what the
/// caller got.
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
  /// The clock moves on while the door waits. The step after it runs once
  /// the door has read the clock and had a turn to act on it, so a Wait that
  /// uses up the caller's time ends the call "time up" whatever comes next.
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
  /// A file of the door's as it is on the disk, relative to the current
  /// directory; nothing when it is not there or cannot be read.
  std::optional<std::string> ReadFile(const std::string& name) const;

  /// Writes the drop file for the caller into the current directory and
  /// makes the command line the switch that reads it (/D for DOOR.SYS,
  /// /DDOOR32.SYS, /R and the node for DORINFOn.DEF); more switches may follow.
  ScriptedCall& UseDropFile(DropFile kind, const DropCaller& caller = {}, std::vector<std::string> more_args = {});

  /// The door's random numbers start from this seed instead of the one the
  /// clock gives at start-up, so a test knows what kit::RandomBetween and the
  /// library's RandomBelow give.
  ScriptedCall& Seed(uint32_t seed);

  /// Runs the door's entry (a function or any callable, a lambda with its
  /// captures) as kit::Main would (the library started, the entry run, then
  /// kit::End(0)) and gives its exit code. The entry opens the door itself
  /// (kit::Open or OpenDoor); Run(door, entry) opens it first.
  int Run(const std::function<void()>& entry);
  /// Runs the door as kit::Main(argc, argv, door, entry) would: opened (and
  /// its status bar drawn) as door says, then the entry.
  int Run(const DoorInfo& door, const std::function<void()>& entry);

  /// Everything the caller was sent.
  const std::string& Sent() const;
  /// Whether the caller was sent the text at any time in the call.
  bool WasSent(std::string_view text) const { return Sent().find(text) != std::string::npos; }
  /// A row of the caller's screen as the library's model holds it, trailing
  /// blanks removed (empty when there is no model). For a node of a
  /// ScriptedNodes, the screen as it was when that node's door ended.
  std::string ScreenRow(int row) const;
  /// Every row, each with a new line.
  std::string Screen() const;
  /// What the door wrote to the sysop's log, and last, once the door has said
  /// how the call ended, "call ended: " and how.
  std::string SysopLog() const;
  /// How the door said the call ended ("normal", "hung up").
  const std::string& HowTheCallEnded() const { return machine_.call_end; }
  /// Empty, or what the script waited for in vain (or that the entry, run
  /// alone, never opened the door, so that the script never ran).
  const std::string& Failure() const { return failure_; }

  /// The scripted PC the door runs on: its clock, its keyboard, the sysop's
  /// screen (ScreenRowTrimmed). A node of a ScriptedNodes runs on its own
  /// copy in its process; this one is not used then.
  pc::ScriptedPC& Machine() { return machine_; }

 private:
  friend class ScriptedNodes;
  struct Step {
    enum class Kind { kType, kSysopKey, kWait, kWaitFor, kHangUp } kind;
    std::string text;
    uint8_t ch = 0;
    uint8_t scan = 0;
    double seconds = 0;
    size_t order = 0;  ///< the step's place among every node's steps
  };
  /// How a node's steps take turns with other nodes' (scripted_nodes.h):
  /// Begin returns once the step may run, End says it is done.
  struct Turns {
    virtual ~Turns() = default;
    virtual void Begin(size_t order) = 0;
    virtual void End(size_t order) = 0;
  };
  void AddStep(Step step);
  void OnKeyPoll(pc::ScriptedPC& machine);
  // True while a Wait's clock has not yet been read and acted on.
  bool AfterWait(const pc::ScriptedPC& machine);
  void StepDone();
  int RunDoor(const DoorInfo* door, const std::function<void()>& entry);

  pc::ScriptedPC machine_;
  std::vector<std::string> args_{"/1", "/38400", "Jane", "Caller"};
  std::vector<Step> steps_;
  size_t step_ = 0;
  size_t typed_ = 0;         ///< characters of the current Type step sent
  size_t found_up_to_ = 0;   ///< where the next WaitFor looks from
  size_t idle_polls_ = 0;    ///< polls since the caller was last sent a byte
  size_t sent_at_last_poll_ = 0;
  size_t polls_after_script_ = 0;
  // After a Wait: the clock reads made before it, and whether a read since
  // has been seen at a poll (the door then gets one turn more).
  std::optional<size_t> clock_reads_at_wait_;
  bool clock_read_seen_ = false;
  size_t polls_since_wait_ = 0;
  bool step_begun_ = false;
  std::optional<uint32_t> seed_;
  Turns* turns_ = nullptr;
  size_t* next_order_ = nullptr;  ///< shared by the nodes of one ScriptedNodes
  std::vector<std::string> final_screen_;  ///< the rows of a node's own process
  std::string failure_;
  std::filesystem::path scratch_;
  std::filesystem::path old_directory_;
};

}  // namespace quipstack::kit::testing
