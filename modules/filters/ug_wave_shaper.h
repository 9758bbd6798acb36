// "WaveShaper" and "WaveShaper2": every input sample is mapped through a
// transfer curve held in a 514-entry table; entry k is the output (volts/10)
// for the input k/512 - 0.5, read with linear interpolation and held at the
// end values beyond +-5 V. The curve comes from the text of the "shape"
// plug, written by the panel editor: 11 points joined by straight lines
// ("WaveShaper") or a formula in x ("WaveShaper2").
//
// The table is shared under a name made from the module's document twin
// (key -1), so all voices of one module use one table and two modules
// never share one. It is sized in Open and rebuilt when "shape" changes.
//
// Real time: the kernels run on the audio thread; rebuilding the curve
// parses the text and writes the table in place without allocating.
#pragma once

#include <string>

#include "engine/modules/ug_control.h"
#include "project/Evaluator.h"

class ug_wave_shaper : public ug_control {
public:
  static constexpr int kTableSize = 514;

  ~ug_wave_shaper() override = default;
  ug_base* Create() override { return new ug_wave_shaper; }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;

  // Fills the table from the "shape" text.
  virtual void BuildCurve();

  void ProcessShape(int start_pos, int sampleframes);
  void ProcessShapeThenSleep(int start_pos, int sampleframes);

  enum { PN_IN, PN_OUT, PN_IGNORE_PC, PN_SHAPE };

  ULookup* m_curve = nullptr;  // shared table (null outside an engine)
  float* m_table = nullptr;    // kTableSize floats
  float* m_in = nullptr;
  float* m_out = nullptr;
  std::string m_shape;

protected:
  // The table name of this module (its document twin's address, or the
  // voice-0 module's own when it has no twin).
  std::string CurveName();
};

class ug_wave_shaper2 : public ug_wave_shaper {
public:
  ~ug_wave_shaper2() override = default;
  ug_base* Create() override { return new ug_wave_shaper2; }
  void BuildCurve() override;

private:
  // This module's own: its variables live as long as the module and no
  // other user (the panel editor) ever sees them.
  tw::Evaluator m_evaluator;
};
