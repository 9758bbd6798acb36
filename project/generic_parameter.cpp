/*
 * Supplies the default mapping between a parameter's text value, its 0..1 position and its display
 * text, choosing by data type on each call, plus typed storage for candidate values. The current
 * value is not cached here: it is read with GetValueAsText and written with SetValueFromText. A
 * search creates an array, fills it, breeds entries from one another and hands one back with
 * Apply, which turns it into text for the owner. The array keeps a bare pointer to its owner, so
 * the parameter must outlive any Randomize or Apply call on it.
 */
#include "project/generic_parameter.h"

#include <charconv>
#include <cmath>

#include "base/Conversion.h"
#include "base/it_enum_list.h"
#include "platform/win/Random.h"

namespace {
// Keeps x = 1 inside the list: with 4 entries floor(3.99999 * 1) is 3, the last index, where a
// plain 4 would point past the end.
constexpr float kEnumEpsilon = 0.00001f;  // single precision, as stored
}  // namespace

// The derived part is already gone here, so a listener that gets NC_DESTROYED must not call back
// into the pure virtual operations.
generic_parameter::~generic_parameter() { Notify(NC_DESTROYED, 0); }

float generic_parameter::GetNormalized() {
  switch (GetDataType()) {
    case 0: return EnumValueToNormalized(GetEnumList(), StringToInt(GetValueAsText(), 10));
    // Not clamped: "5" gives about 0.5, but "12" gives about 1.2.
    case 3: return static_cast<float>(StringToDouble(GetValueAsText()) * static_cast<double>(0.1f));
    case 4: return GetValueAsText() == "1" ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}

// Types other than 0 and 4 ignore the call, so a type 3 parameter that should follow a position
// has to override this.
void generic_parameter::SetNormalized(float x) {
  switch (GetDataType()) {
    case 0: {
      it_enum_list it(GetEnumList());
      const int32_t count = it.GetCount();
      const double pos = std::floor((static_cast<double>(count) - static_cast<double>(kEnumEpsilon)) * x);
      // Negative positions take the first entry. fmin also returns the bound when pos is NaN, so
      // the cast to int32_t stays defined.
      const int32_t index = pos < 0 ? 0 : static_cast<int32_t>(std::fmin(pos, 2147483647.0));
      // Stores the entry's own value, which may differ from its index. When the move fails the
      // parameter keeps its old value.
      if (it.MoveToIndex(index)) SetValueFromText(IntToString(it.CurrentItem()->value));
      break;
    }
    case 4: SetValueFromText(x > 0.5f ? "1" : "0"); break;
    default: break;
  }
}

CString generic_parameter::NormalizedToText(float x) {
  switch (GetDataType()) {
    case 0: {
      it_enum_list it(GetEnumList());
      const int32_t count = it.GetCount();
      double t = std::trunc(static_cast<double>(count) * x);
      if (t > count - 1) t = count - 1;
      // Must follow the upper limit: an empty list has just set t to -1, and this brings it back
      // to 0.
      if (t < 0) t = 0;
      if (it.MoveToIndex(static_cast<int32_t>(t))) return it.CurrentItem()->text;
      return CString();
    }
    case 4: return x > 0.5f ? "true" : "false";
    default: return GetValueAsText();
  }
}

CString generic_parameter::GetDisplayText() {
  switch (GetDataType()) {
    case 0: return EnumValueToText(GetEnumList(), StringToInt(GetValueAsText(), 10));
    case 4: return GetValueAsText() == "1" ? "true" : "false";
    default: return GetValueAsText();
  }
}

void generic_parameter::Randomize(gp_array& array) {
  if (GetDataType() != 3) return;
  for (int32_t i = 0; i < array.GetCount(); ++i) {
    // A draw of 32767 gives 10.0, which GetNormalized reads as 1.0.
    array.SetDouble(i, platform::rand() * (1.0 / 32767) * 10.0);
  }
}

// The caller owns the array. Its data type is fixed at this moment and is not read from the
// parameter again.
gp_array* generic_parameter::CreateGpArray(int32_t n) { return new gp_array(this, n, GetDataType()); }

int32_t generic_parameter::GetMinValue() { return EnumListMinValue(GetEnumList()); }
int32_t generic_parameter::GetMaxValue() { return EnumListMaxValue(GetEnumList()); }

// --- gp_array -----------------------------------------------------------------

gp_array::gp_array(generic_parameter* owner, int32_t n, int32_t datatype)
    : m_count(n < 0 ? 0 : n), m_datatype(datatype), m_owner(owner) {
  const size_t count = static_cast<size_t>(m_count);
  switch (datatype) {
    case 0: m_values = new int16_t[count](); break;
    case 1: m_values = new CString[count]; break;
    case 3: m_values = new double[count](); break;
    case 4: m_values = new uint8_t[count](); break;
    case 5: m_values = new float[count](); break;
    // Other types get no storage. The accessors compare the type before they touch m_values, so
    // the null pointer is not followed.
    default: break;
  }
}

// Must mirror the constructor's switch, because delete[] needs the element type that new[] used.
gp_array::~gp_array() {
  switch (m_datatype) {
    case 0: delete[] static_cast<int16_t*>(m_values); break;
    case 1: delete[] static_cast<CString*>(m_values); break;
    case 3: delete[] static_cast<double*>(m_values); break;
    case 4: delete[] static_cast<uint8_t*>(m_values); break;
    case 5: delete[] static_cast<float*>(m_values); break;
    default: break;
  }
}

void gp_array::SetDouble(int32_t index, double v) {
  if (m_datatype == 3 && InRange(index)) static_cast<double*>(m_values)[index] = v;
}

double gp_array::GetDouble(int32_t index) const {
  return m_datatype == 3 && InRange(index) ? static_cast<double*>(m_values)[index] : 0.0;
}

int16_t gp_array::GetShort(int32_t index) const {
  return m_datatype == 0 && InRange(index) ? static_cast<int16_t*>(m_values)[index] : 0;
}

void gp_array::SetShort(int32_t index, int16_t v) {
  if (m_datatype == 0 && InRange(index)) static_cast<int16_t*>(m_values)[index] = v;
}

void gp_array::Breed(int32_t index, int32_t a, int32_t b) {
  if (!InRange(index) || !InRange(a) || !InRange(b)) return;
  if (m_datatype == 0) {
    auto* v = static_cast<int16_t*>(m_values);
    // A float holds each int16_t exactly, so the picked value survives the round trip. It is
    // copied before the write, so index may equal a or b.
    const float pick = platform::rand() / 32767.0f > 0.5f ? v[a] : v[b];
    v[index] = static_cast<int16_t>(pick);
  } else if (m_datatype == 3) {
    auto* v = static_cast<double*>(m_values);
    const double c = platform::rand() / 32767.0 > 0.5 ? v[a] : v[b];
    // Shifts the chosen parent by -0.0025 (draw 0) to +0.0025 (draw 32767), with no clamping of
    // the result.
    v[index] = c + (platform::rand() / 32767.0 - 0.5) * 0.005;
  }
}

void gp_array::Apply(int32_t index) {
  if (!InRange(index)) return;
  CString text;
  if (m_datatype == 0) {
    text.Format("%d", static_cast<int16_t*>(m_values)[index]);
  } else if (m_datatype == 3) {
    // "%f" without the locale: six decimals, '.' as the point.
    char buf[400];
    // The longest double needs 317 characters here (sign, 309 digits, point, six decimals), so the
    // buffer suffices. to_chars writes no terminator, hence the explicit length below.
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double*>(m_values)[index], std::chars_format::fixed, 6);
    text = CString(buf, static_cast<int>(r.ptr - buf));
  } else {
    return;
  }
  m_owner->SetValueFromText(text);
}
