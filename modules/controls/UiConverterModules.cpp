/*
 * Turns a change on one side of a module into a matching write on the other. A changed input
 * arrives in OnFeatureChanged and is written to the output control with SetBoundValue; a change
 * made at the far end of the output arrives in OnFeatureValueChanged and is converted back with
 * SetValue. Because such writes can raise the same callbacks again, several modules hold m_busy
 * across the write and drop a callback that finds it set. The dB scaler works one way only, from
 * its control to the position.
 */
#include "modules/controls/UiConverterModules.h"

#include <cmath>

#include "base/Conversion.h"
#include "platform/classlib/CArchive.h"
#include "base/it_enum_list.h"
#include "modules/controls/UiModules.h"

// The second argument has to name the direct base given in the header: CUG for the two modules
// with pin tables, CUG_ui for the others.
IMPLEMENT_SERIAL(ui_bitmap_frame, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_animation_scaler_db, CUG, 1)
IMPLEMENT_SERIAL(ui_float_scaler, CUG, 1)
IMPLEMENT_SERIAL(ui_float_to_bool, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_text_to_float, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_int_to_list, CUG_ui, 1)

// --- Image to Frame -------------------------------------------------------------

bool ui_bitmap_frame::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: tw::DescribeInput(info, "Animation Position", 6, &m_position); return true;
    case 1: tw::DescribeInput(info, "Frame Count", 8, &m_frameCount); return true;
    case 2: tw::DescribeOutput(info, "Frame Number", 8, &m_frame); return true;
    default: return false;
  }
}

// Only a new position recomputes the frame; a new frame count alone leaves it as it is until the
// position next changes.
void ui_bitmap_frame::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v != &m_position) return;
  tw::BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  // The frame nearest the position: count - 1 as a float, the sum
  // truncated toward zero.
  const float last = static_cast<float>(static_cast<int64_t>(m_frameCount.GetValue()) - 1);
  // With 11 frames and position 0.26 this is trunc(0.26 * 10 + 0.5) = trunc(3.1), so frame 3.
  const double n = std::trunc(static_cast<double>(m_position.GetValue() * last + 0.5f));
  m_frame.SetBoundValue(tw::SaturatedInt(n));
}

void ui_bitmap_frame::OnFeatureValueChanged(generic_control* c) {
  if (c != &m_frame) return;
  tw::BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  // Widened before the subtraction so that the smallest int cannot overflow. A single frame would
  // make the divisor 0, so 1 stands in; with 11 frames, frame 5 gives 5 / 10 = 0.5.
  int64_t d = static_cast<int64_t>(m_frameCount.GetValue()) - 1;
  if (d == 0) d = 1;
  m_position.SetValue(static_cast<float>(m_frame.GetBoundValue()) / static_cast<float>(d));
}

// --- UiAnimationScaleDb ---------------------------------------------------------

void ui_animation_scaler_db::BindUiVariable(int32_t pinIndex, void* binder) {
  if (pinIndex == 0) tw::BindPinMember(binder, &m_position);
  if (pinIndex == 1) tw::BindPinMember(binder, &m_db);
}

// Three straight segments, steeper towards the top, that meet at their breakpoints: both
// neighbouring formulas give 0.4 at -3 dB and 0.1125 at -8.75 dB, so a slope cannot change without
// its offset. -20 dB and below end at 0, 0 dB gives 0.7, and +3 dB and above end at 1.
float ui_animation_scaler_db::DbToPosition(float d) {
  float p;
  if (d >= -3.0f) {
    p = (d + 3.0f) * 0.1f + 0.4f;
  } else if (d >= -8.75f) {
    p = (d + 7.0f) * 0.05f + 0.2f;
  } else {
    p = (d + 20.0f) * 0.01f;
  }
  if (p < 0.0f) p = 0.0f;
  if (p > 1.0f) p = 1.0f;
  return p;
}

void ui_animation_scaler_db::OnFeatureValueChanged(generic_control* c) {
  if (c != &m_db) return;
  m_position.SetValue(DbToPosition(m_db.GetBoundValue()));
}

// --- UiFloatScaler --------------------------------------------------------------

void ui_float_scaler::Init(bool loaded) {
  CUG::Init(loaded);
  if (!loaded) m_multiply.SetValue(0.1f);
}

void ui_float_scaler::BindUiVariable(int32_t pinIndex, void* binder) {
  switch (pinIndex) {
    case 0: tw::BindPinMember(binder, &m_in); break;
    case 1: tw::BindPinMember(binder, &m_multiply); break;
    case 2: tw::BindPinMember(binder, &m_add); break;
    case 3: tw::BindPinMember(binder, &m_out); break;
    default: break;
  }
}

void ui_float_scaler::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  // A new factor or offset recomputes Out as well: In 5, factor 0.1 and offset 1 give 1.5.
  if (v != &m_in && v != &m_multiply && v != &m_add) return;
  tw::BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  // Single precision throughout: the product, then the sum, each rounded.
  const float product = m_in.GetValue() * m_multiply.GetValue();
  m_out.SetBoundValue(product + m_add.GetValue());
}

void ui_float_scaler::OnFeatureValueChanged(generic_control* c) {
  if (c != &m_out) return;
  const float multiply = m_multiply.GetValue();
  // A factor of 0 has no inverse, so In keeps its value. Otherwise Out 1.5 with factor 0.1 and
  // offset 1 goes back to In 5.
  if (multiply == 0.0f) return;
  tw::BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  const float out = m_out.GetBoundValue();
  m_in.SetValue((out - m_add.GetValue()) / multiply);
}

// --- Float To Bool --------------------------------------------------------------

void ui_float_to_bool::Init(bool loaded) {
  CUG_ui::Init(loaded);
  if (loaded) {
    // Held so that an echo of this write is not converted back, which would turn a loaded In of
    // 3.2 into 10.
    tw::BusyScope busy(m_busy);
    m_out.SetBoundValue(m_in.GetValue() > 0.0f);
  }
}

bool ui_float_to_bool::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: tw::DescribeInput(info, "In", 6, &m_in); return true;
    case 1: tw::DescribeOutput(info, "Out", 4, &m_out); return true;
    default: return false;
  }
}

void ui_float_to_bool::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v != &m_in) return;
  tw::BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  m_out.SetBoundValue(m_in.GetValue() > 0.0f);
}

void ui_float_to_bool::OnFeatureValueChanged(generic_control* c) {
  if (c != &m_out) return;
  tw::BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  // The bool carries no level, so an In of 3.2 that is switched off and on again from the far end
  // comes back as 10.
  m_in.SetValue(m_out.GetBoundValue() ? 10.0f : 0.0f);
}

// --- Text To Float --------------------------------------------------------------

ui_text_to_float::ui_text_to_float(Module_Info* type) : CUG_ui(type) {
  // -1 is the value of the "<auto>" entry below, so a new module starts on it.
  m_decimals.SetValueQuiet(-1);
  m_decimals.SetEnumList("<auto>=-1,0,1,2,3,4,5,6,7,8,9,10");
}

bool ui_text_to_float::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: tw::DescribeOutput(info, "Value", 6, &m_value); return true;
    case 1: tw::DescribeInput(info, "Text", 1, &m_text); return true;
    case 2: tw::DescribeInput(info, "Decimal Places", 0, &m_decimals, m_decimals.GetEnumList()); return true;
    default: return false;
  }
}

// Formats the value into the text while holding m_busy, so that OnFeatureChanged does not parse
// the rounded text back: 1.2345 shown with 2 places would otherwise become 1.23.
void ui_text_to_float::ShowValue() {
  tw::BusyScope busy(m_busy);
  m_text.SetValue(FloatToString(m_value.GetBoundValue(), m_decimals.GetValue()));
}

void ui_text_to_float::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_text) {
    // The longest leading decimal number, read without the locale.
    if (!m_busy) m_value.SetBoundValue(static_cast<float>(StringToDouble(m_text.GetValue())));
  } else if (v == &m_decimals) {
    // Formats from the stored value, not from the text, so digits hidden by a smaller setting come
    // back with a larger one.
    ShowValue();
  }
}

void ui_text_to_float::OnFeatureValueChanged(generic_control* c) {
  if (c == &m_value) ShowValue();
}

// --- Int to List ----------------------------------------------------------------

void ui_int_to_list::Init(bool loaded) {
  CUG_ui::Init(loaded);
  if (loaded) Apply();
}

bool ui_int_to_list::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: tw::DescribeInput(info, "In", 8, &m_in); return true;
    case 1: tw::DescribeOutput(info, "Out", 0, &m_out); return true;
    default: return false;
  }
}

// Looks In up among the entry values and puts the position of that entry on Out: with
// "low=10,high=20", In 20 gives Out 1. A value that is not in the list leaves Out alone.
void ui_int_to_list::Apply() {
  it_enum_list it(tw::BoundEnumList(m_out));
  if (it.FindValue(m_in.GetValue())) m_out.SetBoundValue(tw::SaturatedShort(it.CurrentItem()->index));
}

void ui_int_to_list::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_in) Apply();
}

void ui_int_to_list::OnFeatureValueChanged(generic_control* c) {
  if (c != &m_out) return;
  it_enum_list it(tw::BoundEnumList(m_out));
  // The reverse of Apply: Out is taken as a position and In gets the value found there; a position
  // outside the list leaves In alone.
  if (it.MoveToIndex(m_out.GetBoundValue())) m_in.SetValue(it.CurrentItem()->value);
}

namespace tw {
void RegisterUiConverterModules() {
  RegisterUiModule<ui_bitmap_frame>("Image to Frame", RUNTIME_CLASS(ui_bitmap_frame));
  RegisterUiModule<ui_animation_scaler_db>("UiAnimationScaleDb", RUNTIME_CLASS(ui_animation_scaler_db));
  RegisterUiModule<ui_float_scaler>("UiFloatScaler", RUNTIME_CLASS(ui_float_scaler));
  RegisterUiModule<ui_float_to_bool>("Float To Bool", RUNTIME_CLASS(ui_float_to_bool));
  RegisterUiModule<ui_text_to_float>("Text To Float", RUNTIME_CLASS(ui_text_to_float));
  RegisterUiModule<ui_int_to_list>("Int to List", RUNTIME_CLASS(ui_int_to_list));
}
}  // namespace tw
