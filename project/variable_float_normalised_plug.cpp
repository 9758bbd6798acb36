/*
 * Hands a changed value to the base holder first, then scales the stored result for the pin.
 */
#include "project/variable_float_normalised_plug.h"

#include "project/CPlug2.h"

void variable_float_normalised_plug::SetValue(const float& v) {
  if (v == m_value) return;
  variable<float, MetaData_float>::SetValue(v);
  if (m_plug) m_plug->SetNormalized(m_value * 0.1f);
}
