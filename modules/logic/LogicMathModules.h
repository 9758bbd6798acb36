// Registration of the switch, one-in one-out, logic, math, comparator, monostable,
// random, sample-and-hold and value-conversion module types.
#pragma once

namespace tw {
// Binds their DSP classes into the built-in rows. GUI thread, after
// RegisterBuiltInModules.
void RegisterLogicMathModules();
}  // namespace tw
