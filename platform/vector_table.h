// The seam's vector table, which the library's own build and the machines
// under it use: the tables of handlers by vector and AH, the hook a machine
// puts its fast answers in with, and the call inline through them. A door
// sees none of it: its pc::Intr is the same call made out of line
// (pc.cpp), so the table is the PC's business alone. Included by pc.h in
// the library's own build; never installed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc.h"

namespace quipstack::pc {

// The interrupt vector table: Intr goes through it, as INT n went through
// the table at 0000:0000. Each vector the library raises (10h video, 14h
// FOSSIL, 15h DESQview, 16h keyboard, 21h DOS) leads to a table of
// handlers by the function in AH, as a FOSSIL driver's own dispatch table
// does for its functions 00h to 1Fh. SetMachine points every vector at a
// table whose every handler passes the call to the machine's Intr; the
// machine in force may hook a vector with a table of its own, as a
// resident driver did, to answer the calls it gets most often without any
// dispatch, and pass the rest on. A handler is only an address, one for
// each vector it serves (it is not told the vector): nothing of the devices
// behind it is seen here. Other vectors, and functions from kTableFunctions
// on, always go to the machine's Intr.
using VectorHandler = void (*)(Registers& r);
inline constexpr uint8_t kTableFunctions = 0x20;  ///< AH 00h to 1Fh
using FunctionTable = std::array<VectorHandler, kTableFunctions>;  ///< by AH
inline constexpr std::array<uint8_t, 5> kTableVectors = {kVideoVector, kLineVector, kMultitaskerVector,
                                                         kKeyboardVector, kDosVector};
/// A vector's place in the table, or -1 for one that has none; worked out
/// where the call is made when the vector is known there.
constexpr int TableSlot(uint8_t vector) {
  for (size_t i = 0; i < kTableVectors.size(); ++i) {
    if (kTableVectors[i] == vector) return static_cast<int>(i);
  }
  return -1;
}
/// nullptr puts the vector back to the machine's Intr. The functions are
/// taken in as they are then; a vector outside the table is not hooked.
void HookVector(uint8_t vector, const FunctionTable* functions);

namespace detail {
/// Every vector's table of functions in place, so that a call, whose vector
/// and AH are known where it is made, reads its handler from a fixed place.
/// HookVector copies a machine's table in.
extern std::array<FunctionTable, kTableVectors.size()> g_vectors;
void ToMachine(uint8_t vector, Registers& r);
}  // namespace detail

// The library's calls are inline: through the vector and AH to the machine
// (or its hook). In the library's own build pc::Intr names this one.
inline namespace fast {

// Raises a software interrupt with the registers, as INT n did: the machine
// answers in them. One indirect call through the vector and AH to the
// machine (or its hook); the library loads the vector and AH just before,
// so the checks fold away and the handler's place is known where the call
// is made.
inline void Intr(uint8_t vector, Registers& r) {
  const int slot = TableSlot(vector);
  const uint8_t ah = r.AH();
  if (slot < 0 || ah >= kTableFunctions) {
    detail::ToMachine(vector, r);
    return;
  }
  detail::g_vectors[static_cast<size_t>(slot)][ah](r);
}

}  // namespace fast

}  // namespace quipstack::pc
