#include "kit/testing/scripted_call.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

#include "door/screen/screen_model.h"
#include "door/setup/door_internals.h"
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
// Polls after a Wait within which a door that never reads the clock again
// is given up on, and the script goes on.
constexpr size_t kPollsForTheClock = 20;

// Reads of the BIOS tick count from the given one on.
bool ClockReadSince(const pc::ScriptedPC& machine, size_t from) {
  for (size_t i = from; i < machine.peeks.size(); ++i) {
    if (machine.peeks[i] == pc::kBiosTicksLow || machine.peeks[i] == pc::kBiosTicksHigh) return true;
  }
  return false;
}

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

void ScriptedCall::AddStep(Step step) {
  if (next_order_ != nullptr) step.order = (*next_order_)++;
  steps_.push_back(std::move(step));
}

ScriptedCall& ScriptedCall::Type(std::string_view keys) {
  AddStep(Step{Step::Kind::kType, std::string(keys)});
  return *this;
}

ScriptedCall& ScriptedCall::SysopPresses(uint8_t ch, uint8_t scan) {
  Step step{Step::Kind::kSysopKey, {}};
  step.ch = ch;
  step.scan = scan;
  AddStep(step);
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
  AddStep(step);
  return *this;
}

ScriptedCall& ScriptedCall::WaitFor(std::string_view text) {
  AddStep(Step{Step::Kind::kWaitFor, std::string(text)});
  return *this;
}

ScriptedCall& ScriptedCall::HangUp() {
  AddStep(Step{Step::Kind::kHangUp, {}});
  return *this;
}

const std::filesystem::path& ScriptedCall::ScratchDirectory() {
  if (scratch_.empty()) {
    old_directory_ = std::filesystem::current_path();
    scratch_ = std::filesystem::temp_directory_path() /
               ("kit-call-" + std::to_string(std::random_device{}()) + "-" + std::to_string(g_scratch_count++));
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    std::filesystem::current_path(scratch_);
  }
  return scratch_;
}

void ScriptedCall::WriteFile(const std::string& name, std::string_view contents) const {
  std::ofstream(name, std::ios::binary) << contents;
}

std::optional<std::string> ScriptedCall::ReadFile(const std::string& name) const {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return contents;
}

ScriptedCall& ScriptedCall::UseDropFile(DropFile kind, const DropCaller& caller, std::vector<std::string> more_args) {
  WriteFile(DropFileName(kind, caller), DropFileText(kind, caller));
  more_args.insert(more_args.begin(), DropFileSwitch(kind, caller));
  return Args(std::move(more_args));
}

ScriptedCall& ScriptedCall::Seed(uint32_t seed) {
  seed_ = seed;
  return *this;
}

bool ScriptedCall::AfterWait(const pc::ScriptedPC& machine) {
  if (!clock_reads_at_wait_) return false;
  // The poll at which a read of the clock shows is still the door's: it
  // acts on what it read (the time that ran out) after this poll.
  if (!clock_read_seen_ && ClockReadSince(machine, *clock_reads_at_wait_)) {
    clock_read_seen_ = true;
    return true;
  }
  if (!clock_read_seen_ && ++polls_since_wait_ < kPollsForTheClock) return true;
  clock_reads_at_wait_.reset();
  return false;
}

void ScriptedCall::StepDone() {
  if (turns_ != nullptr) turns_->End(steps_[step_].order);
  step_begun_ = false;
  ++step_;
}

void ScriptedCall::OnKeyPoll(pc::ScriptedPC& machine) {
  if (machine.line_out.size() != sent_at_last_poll_) {
    sent_at_last_poll_ = machine.line_out.size();
    idle_polls_ = 0;
  } else {
    ++idle_polls_;
  }
  // One thing at a time: the door reads what came before the next step.
  if (!machine.line_in.empty() || !machine.keys.empty() || !machine.carrier) return;
  if (AfterWait(machine)) return;
  while (step_ < steps_.size()) {
    Step& step = steps_[step_];
    if (!step_begun_) {
      step_begun_ = true;
      if (turns_ != nullptr) {
        turns_->Begin(step.order);
        // The other nodes' turns were no wait of this door's.
        idle_polls_ = 0;
      }
    }
    switch (step.kind) {
      case Step::Kind::kType:
        if (typed_ < step.text.size()) {
          machine.line_in.push_back(static_cast<uint8_t>(step.text[typed_++]));
          if (typed_ == step.text.size()) {
            typed_ = 0;
            StepDone();
          }
          return;
        }
        StepDone();
        continue;
      case Step::Kind::kSysopKey:
        machine.PressKey(step.ch, step.scan);
        StepDone();
        return;
      case Step::Kind::kWait:
        clock_reads_at_wait_ = machine.peeks.size();
        clock_read_seen_ = false;
        polls_since_wait_ = 0;
        machine.AdvanceSeconds(step.seconds);
        StepDone();
        return;
      case Step::Kind::kWaitFor: {
        const size_t at = machine.line_out.find(step.text, found_up_to_);
        if (at != std::string::npos) {
          found_up_to_ = at + step.text.size();
          StepDone();
          continue;
        }
        if (idle_polls_ < kPollsBeforeGivingUp) return;
        failure_ = "the caller was never sent \"" + step.text + "\"";
        // The steps left are given up; other nodes' turns go on without them.
        while (step_ < steps_.size()) StepDone();
        machine.carrier = false;
        return;
      }
      case Step::Kind::kHangUp:
        machine.carrier = false;
        StepDone();
        return;
    }
  }
  if (++polls_after_script_ >= kPollsBeforeHangingUp) machine.carrier = false;
}

int ScriptedCall::Run(const std::function<void()>& entry) { return RunDoor(nullptr, entry); }

int ScriptedCall::Run(const DoorInfo& door, const std::function<void()>& entry) { return RunDoor(&door, entry); }

int ScriptedCall::RunDoor(const DoorInfo* door, const std::function<void()>& entry) {
  pc::SetMachine(&machine_);
  std::vector<const char*> argv{"DOOR.EXE"};
  for (const std::string& a : args_) argv.push_back(a.c_str());
  pc::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  if (Door.ScreenModelReady) FreeScreenModel();
  Door = DoorState{};
  Internals = DoorInternals{};
  step_ = 0;
  typed_ = 0;
  found_up_to_ = 0;
  step_begun_ = false;
  clock_reads_at_wait_.reset();
  final_screen_.clear();
  failure_.clear();
  machine_.carrier = true;
  machine_.line_in.clear();
  machine_.line_out.clear();
  sent_at_last_poll_ = 0;
  idle_polls_ = 0;
  polls_after_script_ = 0;
  try {
    InitDoor();
    if (seed_) SeedRandom(*seed_);
    if (door != nullptr) Open(*door);
    entry();
    End(0);
  } catch (const pc::Halted& halted) {
    // An entry that never opened the door runs with no time left: its first
    // wait for a key ends the call, which is the test's mistake.
    if (Door.DoorTitle.empty() && !steps_.empty() && Door.EndReason == CallEnd::TimeUp && failure_.empty()) {
      failure_ = "the door was never opened, so its time was up before the script ran: give Run the door's DoorInfo "
                 "(Run(door, entry)) or open it in the entry";
    }
    return halted.exit_code;
  }
}

const std::string& ScriptedCall::Sent() const { return machine_.line_out; }

std::string ScriptedCall::ScreenRow(int row) const {
  if (!final_screen_.empty()) {
    return row >= 0 && static_cast<size_t>(row) < final_screen_.size() ? final_screen_[static_cast<size_t>(row)]
                                                                        : std::string();
  }
  if (!Door.ScreenModelReady || row < 0) return std::string();
  const ScreenLine* line = Internals.TopLine;
  for (int r = 0; r < row && line != nullptr; ++r) line = line->Next;
  if (line == nullptr) return std::string();
  std::string text(reinterpret_cast<const char*>(line->Chars), sizeof line->Chars);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ScriptedCall::Screen() const {
  std::string out;
  const int rows = final_screen_.empty() ? Door.UserRows : static_cast<int>(final_screen_.size());
  for (int row = 0; row < rows; ++row) out += ScreenRow(row) + "\n";
  return out;
}

std::string ScriptedCall::SysopLog() const {
  if (machine_.call_end.empty()) return machine_.standard_error;
  return machine_.standard_error + "call ended: " + machine_.call_end;
}

}  // namespace quipstack::kit::testing
