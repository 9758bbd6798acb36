// variable_float_normalised_plug: a float value holder that drives a pin.
//
// The holder keeps a value in volts; setting it (with notification) tells
// the attached controls first, as every holder does, and then moves the
// pin to the matching normalised position, value x 0.1 (10 V is 1.0), so a
// panel widget bound to an output pin moves that pin and whatever the host
// sees of it. Setting the stored value again notifies nobody and leaves the
// pin alone; SetValueQuiet (the pin pushing its own value back) never
// touches the pin.
//
// The pin owns its value objects, so it outlives the holder.
//
// Threads: GUI thread only.
#pragma once

#include "project/variable.h"

class CPlug2;

class variable_float_normalised_plug : public variable<float, MetaData_float> {
public:
  explicit variable_float_normalised_plug(CPlug2* plug) : m_plug(plug) {}

  void SetValue(const float& v) override;
  CPlug2* GetPlug() const { return m_plug; }

private:
  CPlug2* m_plug;  // not owned
};
