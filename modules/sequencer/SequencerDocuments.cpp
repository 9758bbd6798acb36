#include "modules/sequencer/SequencerDocuments.h"

#include <algorithm>

#include "engine/registry/ModuleRegistry.h"
#include "modules/sequencer/PatternExchange.h"
#include "modules/sequencer/StepSeqPanel.h"
#include "modules/sequencer/parameter_sequencer.h"
#include "modules/sequencer/ug_step_sequencer.h"
#include "platform/classlib/CArchive.h"
#include "project/FileVersion.h"
#include "project/ui/PanelServices.h"
#include "project/ui/VisualFactory.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

IMPLEMENT_SERIAL(CPattSeq, CControl, 1)
IMPLEMENT_SERIAL(CStepSeq2, CPattSeq, 1)
IMPLEMENT_SERIAL(CDrumSeq, CPattSeq, 1)
IMPLEMENT_SERIAL(CStepSeq, CUG, 1)

namespace {

// The engine's view of a sequencer document: the pattern exchange its DSP
// module reads.
class SequencerLink : public CugDspDocument, public tw::ISequencerDocument {
public:
  SequencerLink(CPattSeq* doc, TwAudioMaster* master) : CugDspDocument(doc, master), m_doc(doc) {}
  tw::PatternExchange* GetPatternExchange() override { return &m_doc->Editor().Exchange(); }

private:
  CPattSeq* m_doc;
};

int32_t ReadInt(CArchive& ar) {
  int32_t v = 0;
  ar >> v;
  return v;
}

// A count of `itemBytes`-byte items: negative counts are damaged data, and
// a count the remaining bytes cannot hold is reported before the loop
// reads it.
int32_t ReadCount(CArchive& ar, uint64_t itemBytes) {
  const int32_t n = ReadInt(ar);
  if (n < 0) AfxThrowArchiveException(CArchiveException::generic);
  ar.EnsureRemaining(static_cast<uint64_t>(n) * itemBytes);
  return n;
}

}  // namespace

// --- CPattSeq -----------------------------------------------------------------------------------

CPattSeq::CPattSeq(Module_Info* type, tw::PatternData::Kind kind) : CControl(type), m_editor(this, kind) {
  // No patch values: the patterns are the module's state.
  SetSlotCount(0);
  SetValueType(VT_INT);
  for (const auto& p : m_editor.Parameters()) m_parameters.push_back(p.get());
}

CPattSeq::~CPattSeq() {
  m_editor.AttachDsp(nullptr);
  // The editor owns its parameters; CUG deletes only the rest.
  std::erase_if(m_parameters, [this](generic_parameter* g) {
    for (const auto& p : m_editor.Parameters())
      if (p.get() == g) return true;
    return false;
  });
}

void CPattSeq::Serialize(CArchive& ar) {
  CControl::Serialize(ar);
  if (!ar.IsLoading()) return;
  const int32_t version = GetArchiveVersion();
  // Read into a copy: a stream that ends early changes nothing.
  tw::PatternData data(m_editor.GetKind());
  const int skipped = version < 18 ? 5 : 1;  // old streams carry 16 more bytes
  for (int i = 0; i < skipped; ++i) ReadInt(ar);
  float tempo = 120.0f;
  ar >> tempo;
  data.SetTempo(tempo);
  data.SetSongMode(ReadInt(ar) != 0);
  const int32_t songCount = ReadCount(ar, 4);
  for (int32_t i = 0; i < songCount; ++i) data.SetSongEntry(i, ReadInt(ar));  // beyond 100: dropped
  if (version >= 25) data.SetCurrentPattern(ReadInt(ar));
  ReadPatterns(ar, version, data);
  m_editor.LoadData(data);
}

void CPattSeq::ReadPatterns(CArchive&, int32_t, tw::PatternData&) {}

CVisualOb* CPattSeq::CreateVisualObject(int32_t kind) {
  // A document without a panel makes no panel object.
  if (kind == tw::VK_PANEL && (GetTypeFlags() & kind))
    return tw::PanelServicesOf(this) ? tw::panel::MakeStepSeqPanel(this) : nullptr;
  return CControl::CreateVisualObject(kind);
}

void CPattSeq::PopulateVisualObject(CVisualOb* ob) {
  // The panel object builds itself; frames in other views get the
  // module's usual contents.
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  if (factory && factory->GetViewKind(ob) == tw::VK_PANEL) return;
  CUG::PopulateVisualObject(ob);
}

ug_base* CPattSeq::CreateDspObject() {
  ug_base* dsp = CControl::CreateDspObject();
  m_editor.AttachDsp(dynamic_cast<ug_step_sequencer*>(dsp));
  return dsp;
}

void CPattSeq::ReleaseDspObject() {
  m_editor.AttachDsp(nullptr);
  CControl::ReleaseDspObject();
}

std::unique_ptr<CugDspDocument> CPattSeq::MakeDspLink(TwAudioMaster* master) {
  return std::make_unique<SequencerLink>(this, master);
}

void CPattSeq::ShowPatternCopyDialog() { tw::panel::OpenPatternCopyDialog(this); }

// --- the two kinds ------------------------------------------------------------------------------

void CStepSeq2::ReadPatterns(CArchive& ar, int32_t version, tw::PatternData& data) {
  const uint64_t stepBytes = 16 + (version >= 23 ? 4 : 0) + (version == 14 ? 4 : 0);
  for (int32_t p = 0; p < tw::PatternData::kPatterns; ++p) {
    const int32_t n = ReadCount(ar, stepBytes);
    data.SetStepCount(p, n);
    for (int32_t s = 0; s < n; ++s) {
      tw::SeqStep step;
      step.note = ReadInt(ar);
      step.velocity = ReadInt(ar);
      step.modulation = ReadInt(ar);
      step.reserved = ReadInt(ar);
      if (version >= 23) step.slide = ReadInt(ar) != 0;
      if (version == 14) ReadInt(ar);
      data.SetStep(p, s, step);  // steps beyond 32: dropped
    }
  }
}

void CDrumSeq::ReadPatterns(CArchive& ar, int32_t, tw::PatternData& data) {
  for (int32_t p = 0; p < tw::PatternData::kPatterns; ++p) {
    const int32_t n = ReadCount(ar, 4);
    data.SetStepCount(p, n);
    for (int32_t s = 0; s < n; ++s) {
      uint32_t mask = 0;
      ar >> mask;
      data.SetMask(p, s, mask);
    }
  }
}

// --- the older step sequencer ------------------------------------------------------------------

CStepSeq::CStepSeq(Module_Info* type) : CUG(type), m_data(tw::PatternData::kStepKind) {
  for (int32_t i = 0; i < tw::PatternData::kSongLength; ++i) m_data.SetSongEntry(i, -1);
  for (int32_t p = 0; p < tw::PatternData::kPatterns; ++p) m_data.SetStepCount(p, p == 0 ? 8 : 0);
}

void CStepSeq::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  if (!ar.IsLoading()) return;
  const int32_t version = GetArchiveVersion();
  // Read into a copy: a stream that ends early changes nothing.
  tw::PatternData data = m_data;
  std::array<int32_t, 4> values{};
  for (int32_t& v : values) v = ReadInt(ar);
  const int32_t patterns = ReadCount(ar, 4);  // each holds at least its step count
  float tempo = 120.0f;
  ar >> tempo;
  data.SetTempo(tempo);
  const uint64_t stepBytes = 16 + (version == 14 ? 4 : 0);
  for (int32_t p = 0; p < patterns; ++p) {
    const int32_t n = ReadCount(ar, stepBytes);
    data.SetStepCount(p, n);  // patterns beyond 32: read and dropped
    for (int32_t s = 0; s < n; ++s) {
      tw::SeqStep step;
      step.note = ReadInt(ar);
      step.velocity = ReadInt(ar);
      step.modulation = ReadInt(ar);
      step.reserved = ReadInt(ar);
      if (version == 14) ReadInt(ar);
      data.SetStep(p, s, step);  // steps beyond 32: dropped
    }
  }
  data.SetSongMode(ReadInt(ar) != 0);
  const int32_t songCount = ReadCount(ar, 4);
  for (int32_t i = 0; i < tw::PatternData::kSongLength; ++i) data.SetSongEntry(i, -1);
  for (int32_t i = 0; i < songCount; ++i) data.SetSongEntry(i, ReadInt(ar));  // beyond 100: dropped
  m_data = data;
  m_values = values;
}

namespace tw {
void RegisterSequencerDocuments() {
  for (const CRuntimeClass* cls :
       {RUNTIME_CLASS(CPattSeq), RUNTIME_CLASS(CStepSeq2), RUNTIME_CLASS(CDrumSeq), RUNTIME_CLASS(CStepSeq)})
    CRuntimeClass::RegisterClass(cls);
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories("Step Sequencer", &MakeDocument<CStepSeq2>, nullptr);
  registry.BindFactories("Drum Sequencer", &MakeDocument<CDrumSeq>, nullptr);
}
}  // namespace tw
