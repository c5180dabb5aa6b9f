// The seam's vector table: every vector leads to the machine in force until
// a machine hooks one with a table of its functions, and putting a machine
// in force undoes every hook.
#include "platform/pc.h"

#include <gtest/gtest.h>

#include "platform/scripted_pc.h"

namespace {

int g_hooked_calls = 0;

// A vector's functions as the real PC's hooks have them: AH = 01h answered
// here, every other function passed on to the machine.
void Answer(pc::Registers& r) {
  ++g_hooked_calls;
  r.SetAH(0x60);
}
void PassOn(pc::Registers& r) { pc::TheMachine().Intr(0x14, r); }

pc::FunctionTable CountingFunctions() {
  pc::FunctionTable functions;
  functions.fill(PassOn);
  functions[0x01] = Answer;
  return functions;
}
const pc::FunctionTable kCounting = CountingFunctions();

void Send(uint8_t vector, uint8_t ah) {
  pc::Registers r;
  r.SetAH(ah);
  pc::Intr(vector, r);
}

TEST(SeamTest, AHookTakesItsVectorOnlyUntilAMachineIsPutInForce) {
  pc::ScriptedPC machine;
  pc::SetMachine(&machine);
  g_hooked_calls = 0;

  pc::HookVector(0x14, &kCounting);
  Send(0x14, 0x01);
  Send(0x14, 0x03);
  Send(0x10, 0x01);
  EXPECT_EQ(g_hooked_calls, 1);
  EXPECT_EQ(machine.CountCallsAH(0x14, 0x01), 0u) << "answered by the hook";
  EXPECT_EQ(machine.CountCallsAH(0x14, 0x03), 1u) << "passed on";
  EXPECT_EQ(machine.CountCallsAH(0x10, 0x01), 1u) << "another vector";

  pc::HookVector(0x14, nullptr);
  Send(0x14, 0x01);
  EXPECT_EQ(machine.CountCallsAH(0x14, 0x01), 1u) << "unhooked: the machine again";

  pc::HookVector(0x14, &kCounting);
  pc::ScriptedPC other;
  pc::SetMachine(&other);
  Send(0x14, 0x01);
  EXPECT_EQ(g_hooked_calls, 1) << "a new machine starts with no hook";
  EXPECT_EQ(other.CountCallsAH(0x14, 0x01), 1u);
  EXPECT_EQ(machine.CountCallsAH(0x14, 0x01), 1u);
  pc::SetMachine(nullptr);
}

}  // namespace
