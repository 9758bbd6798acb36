// Registration of the envelope family: the envelope modules ("ADSR",
// "8 Stage Env", "Multistage Env", the last with its document Ctl_Env_Edit
// and its painter) and the small gain modules ("Pan", "X-Mix", "VCA",
// "Clipper"). Library load / GUI thread; safe to call more than once.
#pragma once

namespace tw {
void RegisterEnvelopeAndGainModules();
}  // namespace tw
