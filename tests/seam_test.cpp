// The seam's vector table: every vector leads to the machine in force until
// a machine hooks one, and putting a machine in force undoes every hook.
#include "platform/pc.h"

#include <gtest/gtest.h>

#include "platform/scripted_pc.h"

namespace {

int g_hooked_calls = 0;

// Answers AH = 01h itself and passes everything else on, as the real PC's
// hooks do.
void CountingHook(uint8_t vector, pc::Registers& r) {
  if (r.AH() == 0x01) {
    ++g_hooked_calls;
    r.SetAH(0x60);
    return;
  }
  pc::TheMachine().Intr(vector, r);
}

void Send(uint8_t vector, uint8_t ah) {
  pc::Registers r;
  r.SetAH(ah);
  pc::Intr(vector, r);
}

TEST(SeamTest, AHookTakesItsVectorOnlyUntilAMachineIsPutInForce) {
  pc::ScriptedPC machine;
  pc::SetMachine(&machine);
  g_hooked_calls = 0;

  pc::HookVector(0x14, CountingHook);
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

  pc::HookVector(0x14, CountingHook);
  pc::ScriptedPC other;
  pc::SetMachine(&other);
  Send(0x14, 0x01);
  EXPECT_EQ(g_hooked_calls, 1) << "a new machine starts with no hook";
  EXPECT_EQ(other.CountCallsAH(0x14, 0x01), 1u);
  EXPECT_EQ(machine.CountCallsAH(0x14, 0x01), 1u);
  pc::SetMachine(nullptr);
}

}  // namespace
