// Binds the envelope modules ("ADSR", "8 Stage Env", "Multistage Env")
// and the small gain modules ("Pan", "X-Mix", "VCA", "Clipper") into the
// module registry. Library load / GUI thread; safe to call more than once.
#pragma once

namespace tw {

void RegisterEnvelopeAndGainModules();

}  // namespace tw
