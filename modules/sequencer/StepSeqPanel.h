// ctl_step_seq: the panel object of the pattern sequencers ("Step
// Sequencer", "Drum Sequencer").
//
// A grid of the document's named parameters (parameter_sequencer), each
// shown by its own widget, with labels and the "Clear" and "Copy" pattern
// buttons. The controls grid (row 0) holds the beat LED, tempo, song
// position, mode, pattern and step count; below it the step sequencer
// edits one step at a time (step number, note, velocity, modulation,
// slide), while the drum sequencer shows its 17 track buttons in two rows
// (9 and 8, the second starting in column 1) above a row of 16 step cells
// for the selected track. All editing goes through the parameters; the
// group keeps no sequencer data of its own.
//
// The object belongs to its document (GetOwner), so moving it moves the
// module on the panel, and opening it sizes it to its contents at the
// document's stored top-left corner. It also owns the "Pattern Copy"
// dialog its document opens (CPattSeq::ShowPatternCopyDialog), placed
// over the editor it is shown in.
//
// The documents build this object for the panel view (MakeStepSeqPanel)
// and open the dialog through it (OpenPatternCopyDialog). GUI thread only.
#pragma once

#include <memory>

#include "panel/widgets/CGroup.h"

class CPattSeq;
class dlg_pattern_copy;
class generic_parameter;
class parameter_sequencer;

class ctl_step_seq : public CGroup {
public:
  ctl_step_seq(CPattSeq* document, bool drum);
  ~ctl_step_seq() override;

  void Open() override;
  void Close() override;

  CPattSeq* GetDocument() const { return document_; }
  bool IsDrum() const { return drum_; }
  // The copy dialog, opened over this object's editor; null when the
  // object is not shown in a window.
  dlg_pattern_copy* OpenCopyDialog();
  dlg_pattern_copy* GetCopyDialog() const { return copyDialog_.get(); }

  // The widget of one sequencer parameter, as the panel shows it.
  static CVisualOb* CreateWidget(parameter_sequencer* parameter);

private:
  void Build();
  CVisualOb* Widget(const char* name, int tabIndex);

  CPattSeq* document_;
  bool drum_;
  std::unique_ptr<dlg_pattern_copy> copyDialog_;
};

namespace tw::panel {
// The panel object of a sequencer document (the caller owns it).
CVisualOb* MakeStepSeqPanel(CPattSeq* document);
// Opens the pattern copy dialog of the document over the first open panel
// object showing it; does nothing while none is open.
void OpenPatternCopyDialog(CPattSeq* document);
}  // namespace tw::panel
