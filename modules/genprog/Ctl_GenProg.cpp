/*
 * Holds the document side of the genetic programmer and passes control between the engine, the
 * clone's parameters and the painter. Building the engine finds the clone, makes the twin and then
 * sets up a population, in that order. Later refreshes copy published spectrograms into the
 * document's own buffers, which painting reads together with the mode and band chosen by clicks.
 */
#include "modules/genprog/Ctl_GenProg.h"

#include <algorithm>
#include <cmath>

#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "engine/graph/ug_base.h"
#include "modules/genprog/GenProgPanel.h"
#include "modules/genprog/ug_genprog.h"
#include "project/CPlug2.h"
#include "project/ui/OwnerDrawnServices.h"

IMPLEMENT_SERIAL(Ctl_GenProg, Ctl_SelfDrawing, 1)

Ctl_GenProg::Ctl_GenProg(Module_Info* type)
    : Ctl_SelfDrawing(type),
      m_current_test(size_t(kFrames) * kBands, 0.0f),
      m_original(size_t(kFrames) * kBands, 0.0f) {
  SetValueType(VT_INT);
}

Ctl_GenProg::~Ctl_GenProg() = default;

ug_base* Ctl_GenProg::CreateDspObject() {
  m_clone = nullptr;
  CPlug2* clone = FindPlugByName(CString("Clone"));
  CPlug2* far = clone ? clone->GetConnectedPlug() : nullptr;
  if (!far || !far->GetOwner()) {
    tw::DocumentServices(this).ShowMessage(CString("GenProg needs a synth connected to 'Clone' input"));
    // No twin in this engine: forget the one of an earlier engine too.
    Ctl_SelfDrawing::ReleaseDspObject();
    return nullptr;
  }
  m_clone = far->GetOwner();
  ug_base* dsp = Ctl_SelfDrawing::CreateDspObject();
  if (!dsp) return nullptr;
  if (PlugText("Mode").str() != "1") SetupPopulation();
  return dsp;
}

void Ctl_GenProg::SetupPopulation() {
  m_parameters.clear();
  m_candidates.clear();
  if (m_clone) {
    std::unique_ptr<GenericIterator<generic_parameter>> it(m_clone->CreateParameterIterator());
    for (it->First(); !it->IsDone(); it->Next()) {
      generic_parameter* p = it->CurrentItem();
      if (!p || !p->HasPatchMemory()) continue;
      // m_parameters and m_candidates grow together, so the same index names a parameter and its
      // candidate array.
      m_parameters.push_back(p);
      m_candidates.emplace_back(p->CreateGpArray(m_populationSize));
    }
  }
  m_indexes.resize(size_t(m_populationSize));
  for (int32_t i = 0; i < m_populationSize; ++i) m_indexes[size_t(i)] = i;
  m_scores.assign(size_t(m_populationSize), kInitialScore);
  for (auto& candidates : m_candidates) candidates->Randomize();
  m_current = 0;
  for (auto& candidates : m_candidates) candidates->Apply(m_current);
}

void Ctl_GenProg::Refresh() {
  // The cast gives null when there is no twin. CopySpectrograms returns false until a pair is
  // published, and both buffers already have the full frames by bands size it writes.
  auto* source = dynamic_cast<tw::ISpectrogramSource*>(GetDspObject());
  if (source && source->CopySpectrograms(m_current_test.data(), m_original.data())) Repaint();
}

void Ctl_GenProg::OnLButtonDown(CVisualOb* area, unsigned, int x, int y) {
  // Left of the corner column a click at y = 50 selects band 128; right of it only heights up to
  // 90 step the mode.
  if (x <= kCornerX) {
    // Rows map onto bands as the spectrogram is drawn; a point outside the
    // area still names a band that exists.
    m_selectedBin = std::clamp(y * kBands / kHeight, 0, kBands - 1);
  } else if (y <= kCornerX) {
    m_displayMode = (m_displayMode + 1) % kModes;
  }
  if (tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this); ui && area) ui->Invalidate(area);
}

void Ctl_GenProg::OnPaint(CVisualOb* area, CDC& dc) { tw::panel::PaintGenProg(*this, area, dc); }

const std::array<COLORREF, Ctl_GenProg::kPopulation>& Ctl_GenProg::ColourRamp() {
  static const std::array<COLORREF, kPopulation> ramp = [] {
    std::array<COLORREF, kPopulation> r{};
    // Channel values are given in fiftieths: entry 0 is 8800 / 50 = 176 red, 2 green and 29 blue.
    auto channel = [](int numerator) { return uint8_t((numerator / 50) & 0xFF); };
    for (int i = 0; i < kPopulation; ++i) {
      if (i < 50)
        r[size_t(i)] = RGB(channel(8800 + 68 * i), channel(100 + 232 * i), channel(1450 - i));
      else {
        const int k = i - 50;
        r[size_t(i)] = RGB(channel(12200 + 47 * k), channel(11700 + 21 * k), channel(1400 + 52 * k));
      }
    }
    return r;
  }();
  return ramp;
}

int Ctl_GenProg::ScoreRampIndex(float score) {
  if (std::isnan(score)) return 0;
  if (score >= 0.0f) return kPopulation - 1;  // log10 of 0 or less: the best colour
  // Scores from -0.1 to about -0.01 spread over the ramp: -0.05 gives 30.1 and so entry 30, while
  // -0.1 and worse give 0.
  const double e = -100.0 * (std::log10(-double(score)) + 1.0);
  return int(std::trunc(std::clamp(e, 0.0, double(kPopulation - 1))));
}

int Ctl_GenProg::Level(double v) {
  if (std::isnan(v)) return 0;
  // Limiting comes before the cast because converting a double outside int's range is undefined.
  return int(std::trunc(std::clamp(v, 0.0, 255.0)));
}

COLORREF Ctl_GenProg::SpectrogramColour(float v) {
  // For v = 0.5, f is 127 and the colour is RGB(127, 63, 63).
  const int f = Level(double(v) * 255.0);
  return RGB(f, (255 - f) * f / 255, f * f / 255);
}

namespace tw {
void RegisterGenProgModules() {
  BindDsp<ug_genprog>("GenProg");
  BindDsp<ug_genprog_trigger>("GenProg Trigger");
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_GenProg));
  ModuleRegistry::Instance().BindFactories("GenProg", &MakeDocument<Ctl_GenProg>, nullptr);
}
}  // namespace tw
