// Ctl_GenProg ("GenProg"): the panel of the genetic programmer.
//
// Its DSP twin (ug_genprog) measures the synthesiser wired to "Original"
// and the one wired to "Clone" as spectrograms of 100 frames by 256 bands.
// The document keeps, for every patch-memory parameter of the clone's
// module, an array of 100 candidate values (gp_array) with one score per
// candidate; each engine start (unless "Mode" is "1", Compare) builds a new
// random population and applies candidate 0 to the clone.
//
// The twin owns the buffers it writes on the audio thread and publishes a
// finished pair with a flag; the document copies them into buffers of its
// own when the application runs its refresh, so a paint never reads memory
// the audio thread is writing.
//
// The area (128 x 100) shows one of four modes: 0 the population and a
// progress bar, 1 the clone's spectrogram ("Current test"), 2 the
// original's ("Original"), 3 their difference ("Error"); each spectrogram
// mode also plots one band over the frames as a curve. A click in the
// left part selects the plotted band, the "<NEXT>" corner steps the mode,
// the "<STOP>" corner does nothing. The panel installs the painter (it
// knows the skin's fonts); without one the area stays as its host fills
// it.
//
// Nothing of the population, the spectrograms, the mode or the band is
// stored: the stream is CControl's. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/display/DisplaySources.h"
#include "platform/gfx/CDC.h"
#include "project/app/doc/Ctl_SelfDrawing.h"
#include "project/generic_parameter.h"

class Ctl_GenProg : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_GenProg)

public:
  static constexpr int kPopulation = 100;
  static constexpr int kFrames = tw::ISpectrogramSource::kFrames;
  static constexpr int kBands = tw::ISpectrogramSource::kBands;
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 100;
  static constexpr int kModes = 4;
  // The corner labels' column: clicks right of it are in a corner.
  static constexpr int kCornerX = 90;
  static constexpr float kInitialScore = -10000.0f;

  explicit Ctl_GenProg(Module_Info* type = nullptr);
  ~Ctl_GenProg() override;

  // Finds the clone (the owner of the pin wired to "Clone"); without one
  // shows a message and makes no DSP object. Otherwise makes the twin and,
  // unless "Mode" is "1", sets up a new population.
  ug_base* CreateDspObject() override;
  void SendValueToDsp() override {}
  // Takes the spectrograms the twin published, if any, and repaints.
  void Refresh() override;

  void OnLButtonDown(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnPaint(CVisualOb* area, CDC& dc) override;
  void GetSize(int32_t& w, int32_t& h) override {
    w = kWidth;
    h = kHeight;
  }

  // Empties the lists, then one random candidate array per patch-memory
  // parameter of the clone, fresh index and score arrays, and candidate 0
  // applied to the clone.
  void SetupPopulation();

  CUG* GetCloneModule() const { return m_clone; }
  const std::vector<generic_parameter*>& Parameters() const { return m_parameters; }
  const std::vector<std::unique_ptr<gp_array>>& Candidates() const { return m_candidates; }
  bool HasPopulation() const { return !m_scores.empty(); }
  const std::vector<int32_t>& Indexes() const { return m_indexes; }
  const std::vector<float>& Scores() const { return m_scores; }
  int32_t CurrentCandidate() const { return m_current; }
  float Progress() const { return m_progress; }
  int32_t DisplayMode() const { return m_displayMode; }
  int32_t SelectedBin() const { return m_selectedBin; }
  // Frame k of band b at element k * kBands + b, values 0..1 (and a little
  // more for loud sounds). 0: the clone ("Current test"), 1: the original.
  const std::vector<float>& Spectrogram(int which) const { return which == 0 ? m_current_test : m_original; }
  std::vector<float>& Spectrogram(int which) { return which == 0 ? m_current_test : m_original; }

  // Score colours: entry 0 (worst) dark red through yellow to entry 99.
  static const std::array<COLORREF, kPopulation>& ColourRamp();
  // The ramp entry of a score: trunc(-100 * (log10(-score) + 1)) within
  // 0..99 (-10000 gives 0; a score of 0 or above gives 99).
  static int ScoreRampIndex(float score);
  // The colour of a spectrogram value: f = v * 255 within 0..255, then
  // RGB(f, (255 - f) * f / 255, f * f / 255).
  static COLORREF SpectrogramColour(float v);
  // A value times 255 (or a curve's times 100) limited to 0..255 and cut
  // to an integer; NaN gives 0.
  static int Level(double v);

private:
  CUG* m_clone = nullptr;                        // not owned; used only while the engine is built
  std::vector<generic_parameter*> m_parameters;  // not owned
  std::vector<std::unique_ptr<gp_array>> m_candidates;
  int32_t m_populationSize = kPopulation;
  std::vector<int32_t> m_indexes;
  std::vector<float> m_scores;
  int32_t m_current = 0;
  float m_progress = 0.0f;
  int32_t m_displayMode = 1;
  int32_t m_selectedBin = 128;
  std::vector<float> m_current_test;
  std::vector<float> m_original;
};

namespace tw {
// Binds "GenProg" (ug_genprog, document Ctl_GenProg) and "GenProg Trigger"
// (ug_genprog_trigger) into the module registry. GUI thread, before
// projects are read; safe to call again.
void RegisterGenProgModules();
}  // namespace tw
