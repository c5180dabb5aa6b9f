// A PC with no screen, keyboard or caller, for the sysop's tools that use
// the wall's own file code: every service answers nothing, and an end of the
// program (a run-time error deep inside a read) is thrown as pc::Halted, for
// the tool to report instead of ending.
#pragma once

#include "platform/pc.h"

namespace quipstack::pc {

class HeadlessPC : public Machine {
 public:
  // The machine in force while it lives.
  HeadlessPC() { SetMachine(this); }
  ~HeadlessPC() override { SetMachine(nullptr); }
  HeadlessPC(const HeadlessPC&) = delete;
  HeadlessPC& operator=(const HeadlessPC&) = delete;

  void Intr(uint8_t, Registers&) override {}
  uint16_t PeekBiosWord(uint16_t) override { return 0; }
  [[noreturn]] void Terminate(int exit_code) override { throw Halted{exit_code}; }
};

}  // namespace quipstack::pc
