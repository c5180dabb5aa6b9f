/*
 * Plays a list of steps against a door that runs on a scripted PC. The builder methods only queue
 * steps; Run starts the door, and when the door polls for a key the machine calls OnKeyPoll, which
 * performs the next step or waits. Control comes back to Run as a pc::Halted exception that
 * carries the exit code. The machine is set for the whole process, so only one ScriptedCall should
 * be alive at a time.
 */
#include "kit/testing/scripted_call.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "door/screen/screen_model.h"
#include "door/setup/door_state.h"
#include "kit/call.h"
#include "platform/pc_codes.h"

namespace quipstack::kit::testing {

namespace {

// A scan code for the characters the sysop types: any that is no hot key.
constexpr uint8_t kTypedScan = 57;
// Polls without a byte to the caller after which a WaitFor has failed: the
// door is waiting for a key and nothing more will come.
constexpr size_t kPollsBeforeGivingUp = 200;
// Polls after the last step before the caller hangs up.
constexpr size_t kPollsBeforeHangingUp = 20;

// With the process number this keeps the directories of calls apart, both within one test program
// and between programs run side by side.
std::atomic<int> g_scratch_count{0};

}  // namespace

ScriptedCall::ScriptedCall() {
  pc::SetMachine(&machine_);
  pc::SetExitProc(nullptr);
  // The hook holds this, so the object must stay where it is, hence no copies.
  machine_.on_key_poll = [this](pc::ScriptedPC& machine) { OnKeyPoll(machine); };
}

ScriptedCall::~ScriptedCall() {
  if (Door.ScreenModelReady) FreeScreenModel();
  pc::SetExitProc(nullptr);
  pc::SetMachine(nullptr);
  if (!scratch_.empty()) {
    // An error code in place of an exception: a destructor must not throw. The directory is left
    // before it is removed.
    std::error_code ignored;
    std::filesystem::current_path(old_directory_, ignored);
    std::filesystem::remove_all(scratch_, ignored);
  }
}

ScriptedCall& ScriptedCall::Args(std::vector<std::string> args) {
  args_ = std::move(args);
  return *this;
}

ScriptedCall& ScriptedCall::Type(std::string_view keys) {
  steps_.push_back(Step{Step::Kind::kType, std::string(keys)});
  return *this;
}

ScriptedCall& ScriptedCall::SysopPresses(uint8_t ch, uint8_t scan) {
  Step step{Step::Kind::kSysopKey, {}};
  step.ch = ch;
  step.scan = scan;
  steps_.push_back(step);
  return *this;
}

ScriptedCall& ScriptedCall::SysopChats(std::string_view text) {
  SysopPresses(0, pc::kScanAltC);
  for (const char c : text) SysopPresses(static_cast<uint8_t>(c), kTypedScan);
  return SysopPresses(pc::kEsc, pc::kScanEsc);
}

ScriptedCall& ScriptedCall::Wait(double seconds) {
  Step step{Step::Kind::kWait, {}};
  step.seconds = seconds;
  steps_.push_back(step);
  return *this;
}

ScriptedCall& ScriptedCall::WaitFor(std::string_view text) {
  steps_.push_back(Step{Step::Kind::kWaitFor, std::string(text)});
  return *this;
}

ScriptedCall& ScriptedCall::HangUp() {
  steps_.push_back(Step{Step::Kind::kHangUp, {}});
  return *this;
}

const std::filesystem::path& ScriptedCall::ScratchDirectory() {
  if (scratch_.empty()) {
    // The current directory is noted before it changes, so the destructor can go back. Later calls
    // only return the path.
    old_directory_ = std::filesystem::current_path();
    scratch_ = std::filesystem::temp_directory_path() /
               ("kit-call-" + std::to_string(getpid()) + "-" + std::to_string(g_scratch_count++));
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    std::filesystem::current_path(scratch_);
  }
  return scratch_;
}

void ScriptedCall::WriteFile(const std::string& name, std::string_view contents) const {
  std::ofstream(name, std::ios::binary) << contents;
}

void ScriptedCall::OnKeyPoll(pc::ScriptedPC& machine) {
  // Any new byte to the caller starts the count of silent polls afresh; it runs on through other
  // steps, not just WaitFor.
  if (machine.line_out.size() != sent_at_last_poll_) {
    sent_at_last_poll_ = machine.line_out.size();
    idle_polls_ = 0;
  } else {
    ++idle_polls_;
  }
  // One thing at a time: the door reads what came before the next step.
  if (!machine.line_in.empty() || !machine.keys.empty() || !machine.carrier) return;
  // A step that acts returns, so the door gets to react first; a found WaitFor or an empty Type
  // continues to the next step in the same poll.
  while (step_ < steps_.size()) {
    Step& step = steps_[step_];
    switch (step.kind) {
      case Step::Kind::kType:
        if (typed_ < step.text.size()) {
          machine.line_in.push_back(static_cast<uint8_t>(step.text[typed_++]));
          if (typed_ == step.text.size()) {
            typed_ = 0;
            ++step_;
          }
          return;
        }
        ++step_;
        continue;
      case Step::Kind::kSysopKey:
        machine.PressKey(step.ch, step.scan);
        ++step_;
        return;
      case Step::Kind::kWait:
        machine.AdvanceSeconds(step.seconds);
        ++step_;
        return;
      case Step::Kind::kWaitFor: {
        // Looking from the end of the last find means the same text must be sent again: in "abab"
        // a first WaitFor("ab") leaves found_up_to_ at 2, and a second one finds its text at 2 and
        // leaves 4.
        const size_t at = machine.line_out.find(step.text, found_up_to_);
        if (at != std::string::npos) {
          found_up_to_ = at + step.text.size();
          ++step_;
          continue;
        }
        if (idle_polls_ < kPollsBeforeGivingUp) return;
        failure_ = "the caller was never sent \"" + step.text + "\"";
        // Skips the rest of the script; with the carrier gone, later polls return before the loop.
        step_ = steps_.size();
        machine.carrier = false;
        return;
      }
      case Step::Kind::kHangUp:
        machine.carrier = false;
        ++step_;
        return;
    }
  }
  if (++polls_after_script_ >= kPollsBeforeHangingUp) machine.carrier = false;
}

int ScriptedCall::Run(void (*entry)()) {
  std::vector<const char*> argv{"DOOR.EXE"};
  for (const std::string& a : args_) argv.push_back(a.c_str());
  pc::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  // Must come before Door is reset, which would lose the model's lines while they are still
  // allocated.
  if (Door.ScreenModelReady) FreeScreenModel();
  Door = DoorState{};
  // Only the progress is reset; steps_ and args_ stay, so another Run plays the same script.
  step_ = 0;
  typed_ = 0;
  found_up_to_ = 0;
  failure_.clear();
  machine_.carrier = true;
  machine_.line_in.clear();
  machine_.line_out.clear();
  sent_at_last_poll_ = 0;
  idle_polls_ = 0;
  polls_after_script_ = 0;
  try {
    InitDoor();
    entry();
    End(0);
  } catch (const pc::Halted& halted) {
    return halted.exit_code;
  }
}

const std::string& ScriptedCall::Sent() const { return machine_.line_out; }

std::string ScriptedCall::ScreenRow(int row) const {
  if (!Door.ScreenModelReady || row < 0) return std::string();
  const ScreenLine* line = Door.TopLine;
  for (int r = 0; r < row && line != nullptr; ++r) line = line->Next;
  if (line == nullptr) return std::string();
  std::string text(reinterpret_cast<const char*>(line->Chars), sizeof line->Chars);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ScriptedCall::Screen() const {
  std::string out;
  for (int row = 0; row < Door.UserRows; ++row) out += ScreenRow(row) + "\n";
  return out;
}

std::string ScriptedCall::SysopLog() const {
  if (machine_.call_end.empty()) return machine_.standard_error;
  return machine_.standard_error + "call ended: " + machine_.call_end;
}

}  // namespace quipstack::kit::testing
