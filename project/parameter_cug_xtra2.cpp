/*
 * Converts an owner's value to and from text through whichever accessor pair the constructor
 * bound, testing float, then text, then int.
 */
#include "project/parameter_cug_xtra2.h"

#include "base/Conversion.h"

#include <cstdio>

CString parameter_cug_xtra2::GetValueAsText() {
  if (m_getFloat && m_digits > 0) {
    char text[32];
    // With 3 digits, 0.123456 becomes "0.123".
    std::snprintf(text, sizeof(text), "%.*g", m_digits, static_cast<double>(m_getFloat()));
    return CString(text);
  }
  if (m_getFloat) return FloatToTrimmedString(m_getFloat());
  if (m_getText) return m_getText();
  if (m_getInt) return IntToString(m_getInt());
  return CString();
}

void parameter_cug_xtra2::SetValueFromText(const CString& text) {
  if (m_setFloat)
    m_setFloat(static_cast<float>(StringToDouble(text)));
  else if (m_setText)
    m_setText(text);
  else if (m_setInt)
    m_setInt(StringToInt(text, 10));
  // Sent even when the new value equals the old one.
  NotifyValueChanged();
}

// A bound list getter makes this type 0 even while its list is empty.
int32_t parameter_cug_xtra2::GetDataType() { return (m_enumList.IsEmpty() && !m_getEnumList) ? 1 : 0; }

CString parameter_cug_xtra2::GetEnumList() { return m_getEnumList ? m_getEnumList() : m_enumList; }
