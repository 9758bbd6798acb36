// What the panel twin of "Volt Meter" reads from its DSP module when it
// refreshes. The DSP module publishes on the audio thread and asks for a
// refresh; the twin reads on the GUI thread, so the value is an atomic.
#pragma once

namespace tw {

class IVoltMeterReading {
public:
  virtual ~IVoltMeterReading() = default;
  // The published average (volts / 10; in "AC RMS" mode the mean square).
  // Any thread.
  virtual float GetDisplayValue() const = 0;
};

// The reading in volts as a panel shows it: the square root first in
// "AC RMS" mode (mode 1), then x 10.
float VoltMeterVolts(float displayValue, int mode);

}  // namespace tw
