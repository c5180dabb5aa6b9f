/*
 * Puts a scripted PC in force for each test, starts the door on it and takes both down afterwards.
 * Door and Internals are globals that outlive a test, so they are reset before InitDoor runs, and
 * TearDown releases the model and the log file they refer to. OpenForCaller builds on that started
 * state.
 */
#include "door/screen/screen_model_hooks.h"
#include "door/setup/door_internals.h"
#include "tests/support/door_fixture.h"

#include <unistd.h>

#include <atomic>

void DoorTest::SetUp() {
  pc::SetMachine(&pc_);
  pc::SetExitProc(nullptr);
  pc::SetConsoleTextAttr(7);
  const char* argv[] = {"C:\\DOORS\\WALL\\QUIPSTAK.EXE"};
  pc::SetCommandLine(1, argv);
  Door = DoorState{};
  Internals = DoorInternals{};
  InitDoor();
  pc_.ClearLog();
  pc_.peeks.clear();
}

void DoorTest::TearDown() {
  if (Door.ScreenModelReady) FreeScreenModel();
  if (Internals.LogFile.file) {
    std::fclose(Internals.LogFile.file);
    Internals.LogFile.file = nullptr;
  }
  Door.LogOpen = false;
  FailScreenLineAllocationAt = 0;
  pc::SetExitProc(nullptr);
  pc::SetMachine(nullptr);
  if (!old_dir_.empty()) {
    // The working directory goes back first, so that the temporary one is not in use when it is
    // removed.
    std::filesystem::current_path(old_dir_);
    std::error_code ec;
    std::filesystem::remove_all(temp_dir_, ec);
  }
}

void DoorTest::Restart() {
  Door = DoorState{};
  Internals = DoorInternals{};
  InitDoor();
  pc_.ClearLog();
  pc_.peeks.clear();
}

void DoorTest::OpenForCaller(bool remote, bool ansi) {
  Door.BaudText = remote ? "2400" : "0";
  Door.AnsiEnabled = ansi;
  Door.SecondsLeft = Door.TimeLimitMinutes * 60;
  OpenLink();
  AllocScreenModel();
  Door.CurrentAttr = 7;
  Door.LocalAttr = 7;
  LocalClear();
  pc_.ClearLog();
  pc_.line_out.clear();
  pc_.line_in.clear();
}

std::filesystem::path DoorTest::UseTempDir() {
  static std::atomic<int> counter{0};
  old_dir_ = std::filesystem::current_path();
  // The process number separates test programs running side by side, the counter the tests within
  // one.
  temp_dir_ = std::filesystem::temp_directory_path() /
              ("qs-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(temp_dir_);
  std::filesystem::current_path(temp_dir_);
  return temp_dir_;
}
