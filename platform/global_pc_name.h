// The PC's names are in namespace quipstack::pc. A door written for 1.1
// names them pc::Intr, pc::ReplaceFile and so on, so the headers it included
// also give that name at the top level, unless the door says it does without:
// QUIPSTACK_NO_GLOBAL_NAMES defined before the first include (as
// <quipstack/door.h> does), and quipstack::pc named in full.
#pragma once

namespace quipstack::pc {}

#ifndef QUIPSTACK_NO_GLOBAL_NAMES
namespace pc = quipstack::pc;
#endif
