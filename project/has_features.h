// Features: the user-settable properties a document object exposes by
// index (a module's "Short Name", a container's settings).
//
// GetFeatureInfo fills a feature_info record for an index and answers false
// past the last feature. A feature's value lives in a value holder
// (variable.h), and changes of it come back to the owner through
// OnFeatureChanged (holders) and OnFeatureValueChanged (controls).
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>

#include "platform/classlib/CString.h"

class generic_control;
class generic_feature;

struct feature_info {
  CString name;
  int32_t datatype = 0;  // 0 list, 1 text, 2 MIDI, 3 double, 4 bool, 5 audio, 6 float, 8 int
  CString enumList;      // enum list or default text
  generic_control* control = nullptr;
  generic_feature* value = nullptr;
  int32_t unused = 0;
  int32_t flags = 0;  // 256: a module's "Short Name"

  // A feature whose value lives in a control.
  void SetControl(const CString& featureName, int32_t type, const CString& list, generic_control* c,
                  int32_t featureFlags) {
    name = featureName;
    datatype = type;
    enumList = list;
    control = c;
    value = nullptr;
    unused = 0;
    flags = featureFlags;
  }
};

class has_features {
public:
  virtual ~has_features() = default;
  // False for an index past the last feature (a plain object has none).
  virtual bool GetFeatureInfo(int index, feature_info& info) {
    (void)index;
    (void)info;
    return false;
  }
  virtual void OnFeatureValueChanged(generic_control* control) { (void)control; }
  // Meta data of a feature's control changed (a patch parameter sends its
  // new enum list to its DSP twin).
  virtual void OnFeatureMetaDataChanged(generic_control* control) { (void)control; }
  virtual void OnFeatureChanged(generic_feature* value) { (void)value; }
  virtual void* QueryFeatureA() { return nullptr; }
  virtual void* QueryFeatureB() { return nullptr; }

  // The control, respectively the value holder, of the first feature with
  // exactly that name (case matters); null when none has it.
  generic_control* FindFeatureControl(const CString& name);
  generic_feature* FindFeatureValue(const CString& name);
};
