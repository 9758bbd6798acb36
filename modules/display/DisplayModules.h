// Registration of the display family: the monitor, test, analyser, meter
// and indicator modules with their panel documents: "Monitor" (ug_monitor),
// "Freq Response Test" (UFreqResp), "Thrasher" (UThrasher), "Freq
// Analyser" (ug_freq_anal), "LED Indicator" (ug_led), "Peak Meter"
// (ug_peak_meter), "Volt Meter" (ug_volt_meter) and "Peak Follower"
// (ug_peak_det); the analysers' displays (Ctl_FreqAn, Ctl_FreqResp) and
// the console and volt meter documents.
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

namespace tw {

void RegisterDisplayModules();

}  // namespace tw
