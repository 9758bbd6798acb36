/*
 * Maps audio through a table of output values shared by the voices of one module. Open obtains the
 * table and has to come first, since state changes are ignored without it. A change on "shape"
 * rewrites the table through the virtual BuildCurve, so both module types use the same kernels. A
 * running input is mapped continuously; a static one only until the hold count runs out, then the
 * module sleeps.
 */
#include "modules/filters/ug_wave_shaper.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "engine/graph/DocumentLink.h"
#include "engine/graph/LookupTable.h"
#include "modules/filters/WaveShapeText.h"

void ug_wave_shaper::ListPlugs(std::vector<InterfaceObject>& list) {
  // The order follows PN_IN, PN_OUT, PN_IGNORE_PC and PN_SHAPE, because OnPlugStateChange indexes
  // plugs with them.
  list.push_back(InterfaceObject::Audio(&m_in, DR_IN, "Signal In", "0", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(&m_out, DR_OUT, "Signal Out", "", 0));
  list.push_back(InterfaceObject::Var(&m_ignore_program_change, DR_PARAMETER, DT_BOOL, "Ignore Program Change", "0", "",
                                      IO_HIDE_WHEN_UNWIRED,
                                      "Prevents this control responding to patch changes from 'Patch Select' module"));
  list.push_back(InterfaceObject::Var(&m_shape, DR_IN, DT_TEXT, "shape", "", "",
                                      IO_PATCH_TO_DSP | IO_GUI_ONLY | IO_HIDE_WHEN_UNWIRED));
}

std::string ug_wave_shaper::CurveName() {
  ug_base* original = GetOriginal();
  const void* owner =
      original->GetDocument() ? static_cast<const void*>(original->GetDocument()) : static_cast<const void*>(original);
  char name[64];
  std::snprintf(name, sizeof name, "ug_wave_shaper Curve %" PRIxPTR, reinterpret_cast<uintptr_t>(owner));
  return name;
}

// Build thread.
int ug_wave_shaper::Open() {
  GetSharedLookup(CurveName(), m_curve, -1);
  // A table that is already filled is left alone, as another voice may have built its curve there.
  if (m_curve && (!m_curve->filled || m_curve->size < kTableSize)) {
    m_curve->SetSize(kTableSize);
    for (int i = 0; i < kTableSize; ++i) m_curve->data[i] = 0.0f;
    m_curve->filled = true;
  }
  auto* original = static_cast<ug_wave_shaper*>(GetOriginal());
  if (original != this && original->m_table) {
    m_curve = original->m_curve;
    m_table = original->m_table;
  } else {
    m_table = m_curve ? m_curve->data : nullptr;
  }
  return ug_control::Open();
}

void ug_wave_shaper::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  if (plugs.size() <= PN_SHAPE || !m_table) return;
  if (c->destination == plugs[PN_SHAPE]) {
    // The curve comes before the choice of kernel, because a static input still needs its new
    // output value computed and held before the module sleeps.
    BuildCurve();
    if (plugs[PN_IN]->m_state == ST_RUN) {
      SET_PROCESS_FUNC(&ug_wave_shaper::ProcessShape);
    } else {
      ResetHoldCount();
      SET_PROCESS_FUNC(&ug_wave_shaper::ProcessShapeThenSleep);
      plugs[PN_OUT]->TransmitState(m_clock, ST_STATIC);
    }
  } else if (c->destination == plugs[PN_IN]) {
    if (s == ST_RUN) {
      SET_PROCESS_FUNC(&ug_wave_shaper::ProcessShape);
    } else {
      ResetHoldCount();
      SET_PROCESS_FUNC(&ug_wave_shaper::ProcessShapeThenSleep);
    }
    plugs[PN_OUT]->TransmitState(time, s);
  }
}

// Audio thread (on a "shape" change).
void ug_wave_shaper::BuildCurve() {
  float pt[22] = {};
  tw::ParseWaveShapePoints(pt, m_shape.c_str());
  // A stored text may hold any number: infinite or undefined coordinates
  // count as missing points rather than spreading through the curve.
  for (float& v : pt)
    if (!std::isfinite(v)) v = 0.0f;
  float* T = m_table;
  int prev = 0;
  for (int i = 1; i <= 10; ++i) {
    float end = pt[2 * i] * 5.12f;
    // Points out of order or outside the grid never write outside the
    // table: the end stays within 0..511.
    if (!(end > 0.0f)) end = 0.0f;
    const bool limited = end >= 512.0f;
    if (limited) end = 511.0f;
    const float y0 = pt[2 * i - 1];
    const float y1 = pt[2 * i + 1];
    // The text's y grows downwards: 0 gives 0.5 (+5 V), 50 gives 0 and 100 gives -0.5. A segment
    // that ends at or before prev writes nothing, so the division never meets a zero width.
    for (int e = prev; e < end; ++e) T[e] = (50.0f - (y0 + (e - prev) / (end - prev) * (y1 - y0))) * 0.01f;
    if (limited) T[511] = (50.0f - y1) * 0.01f;
    // Truncation lets the next segment rewrite the entry just before the point: x = 5 gives end =
    // 25.6, and entry 25 then takes the point's own height.
    prev = static_cast<int>(end);
  }
  // Inputs just below +5 V interpolate towards entry 512, so it continues the last slope.
  T[512] = T[511] + (T[511] - T[510]);
  T[513] = T[512];
}

// Audio thread (on a "shape" change).
void ug_wave_shaper2::BuildCurve() {
  for (int k = 0; k <= 512; ++k) {
    // k = 0, 256 and 512 give x = -5, 0 and 5 V.
    const double x = (k / 512.0 - 0.5) * 10.0;
    const float v = static_cast<float>(0.1 * tw::EvaluateWaveShapeFormula(m_evaluator, m_shape.c_str(), x));
    // A formula undefined at some x (log of a negative number) gives a
    // flat 0 there rather than a value that poisons everything downstream.
    m_table[k] = std::isfinite(v) ? v : 0.0f;
  }
  m_table[513] = m_table[512];
}

void ug_wave_shaper::ProcessShape(int start_pos, int sampleframes) {
  const float* in = m_in + start_pos;
  float* out = m_out + start_pos;
  const float* T = m_table;
  for (int i = 0; i < sampleframes; ++i) {
    // An input of 0 gives p = 256. Below 512, k + 1 is at most 512 and stays inside the table.
    const float p = (in[i] + 0.5f) * 512.0f;
    if (!(p >= 0.0f)) {  // also catches an undefined input
      out[i] = T[0];
    } else if (p >= 512.0f) {
      out[i] = T[512];
    } else {
      const int k = static_cast<int>(p);
      const float f = p - static_cast<float>(k);
      out[i] = T[k] + f * (T[k + 1] - T[k]);
    }
  }
}

void ug_wave_shaper::ProcessShapeThenSleep(int start_pos, int sampleframes) {
  ProcessShape(start_pos, sampleframes);
  m_hold_count -= sampleframes;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}
