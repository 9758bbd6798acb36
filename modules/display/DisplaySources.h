// What the display and analysis modules offer their panel twins, and what
// the console module needs of its twin.
//
// The DSP side of a display module runs on the audio thread; its document
// twin reads the results on the GUI thread when the application runs the
// twin's refresh (ug_base::RequestGuiRefresh). Nothing here locks:
//   - a reading (LED, peak meter) is one atomic float;
//   - spectra and spectrograms live in buffers the DSP object owns; the DSP
//     side publishes a finished set with a release store of its flag and
//     does not write the buffers again until the GUI side has taken them
//     (acquire load, copy, release store of the flag);
//   - console lines pass through a single-producer ring that the twin owns
//     (ConsoleLineRing), so they outlive the engine that wrote them.
// A twin finds the source on its DSP object by a run-time cast; a DSP
// module finds the console on its document the same way.
#pragma once

namespace tw {

class ConsoleLineRing;

// "LED Indicator", "Peak Meter": the value the panel shows. Any thread.
class IDisplayReading {
public:
  virtual ~IDisplayReading() = default;
  virtual float GetDisplayValue() const = 0;
};

// "Freq Analyser": the newest spectra in dB.
class ISpectrumSource {
public:
  static constexpr int kLinearBins = 512;
  static constexpr int kLogBands = 528;
  virtual ~ISpectrumSource() = default;
  // GUI thread. When a spectrum was published since the last call, copies
  // it (kLinearBins and kLogBands floats), lets the analyser compute the
  // next one and returns true; else leaves the arrays alone.
  virtual bool TakeSpectra(float* linear, float* log) = 0;
};

// "GenProg": the spectrograms of the two synthesisers, frame k of band b at
// element k * kBands + b, values 0 (-40 dB) .. 1 (0 dB).
class ISpectrogramSource {
public:
  static constexpr int kFrames = 100;
  static constexpr int kBands = 256;
  virtual ~ISpectrogramSource() = default;
  // GUI thread. True and both arrays copied (kFrames * kBands floats each)
  // when a measurement of both synthesisers is complete and no new one has
  // begun; the module measures again only after it is re-armed.
  virtual bool CopySpectrograms(float* current, float* original) const = 0;
};

// The console twin of "Monitor" as the DSP side sees it.
class IConsoleDocument {
public:
  virtual ~IConsoleDocument() = default;
  // The ring the module writes its lines into; null for none. Read once
  // when the module opens (build thread).
  virtual ConsoleLineRing* GetConsoleLines() = 0;
};

}  // namespace tw
