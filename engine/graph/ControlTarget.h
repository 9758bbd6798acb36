// ControlTarget: what a container's controller lists need of a panel
// control. A control files itself under its MIDI controller number
// (ug_container::MoveControl); the container's MIDI automator then hands it
// every value of that controller and asks it for its value when it sends
// all controllers. ug_control implements it.
//
// Filing runs on the audio thread (a control files itself when it opens,
// when its controller pin changes, and at the block start after the GUI
// gave it a controller number or NRPN/RPN number) as do the value calls;
// none of them allocates.
#pragma once

#include <cstdint>

class ControlTarget {
public:
  // The MIDI controller number (-1: none; 99 NRPN, 101 RPN).
  virtual int16_t GetControllerId() = 0;
  // The parameter number that controller 99 or 101 answers to.
  virtual int16_t GetNrpn() = 0;
  // The control's value as a controller sends it, 0..1.
  virtual float GetNormalizedValue() = 0;
  // A value of the control's controller arrived at time (0..1, as float
  // bits in the event the control queues for itself).
  virtual void QueueControllerValue(uint32_t time, int controller, float value) = 0;

protected:
  ~ControlTarget() = default;
};
