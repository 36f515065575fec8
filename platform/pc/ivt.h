// The real-mode interrupt vector table and the program's interrupt routines
// (peek16, poke16 and isr_address are declared in pc.h).
#pragma once

#include "platform/pc/pc.h"

namespace pc {

// Gives every entry its own power-on owner again.
void ivt_reset();
// The far pointer held by entry n.
FarPtr ivt_entry(int n);
// The program routine a far pointer designates; nullptr for anything else.
Isr routine_at(FarPtr address);

}  // namespace pc
