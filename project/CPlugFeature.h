// Pins that mirror a feature of their module (CPlugFeature and its kin) and
// the GUI pin of old streams (CPlugGui).
//
//   CPlugFeature    a pin for feature index i of its own module (-1: none)
//   CPlugFeature2   the same; known by its class name in streams only
//   CPlugFeature3   with a value object of its own, or a relay
//   CPlugFeature4   a GUI pin owning a value holder (inputs) or a control
//                   (outputs) that reports to the module
//   CPlugGui        a GUI pin with the shared empty description
//
// Streams (after CPlug2's fields):
//   CPlugFeature/2/4  int32 direction; int32 data type; int32 feature
//                     index; name; list or default text; file versions
//                     >= 95162: int32 flags
//   CPlugFeature3     the same, then one byte: the relay flag
//   CPlugGui          nothing more
//
// Threads: GUI thread only.
#pragma once

#include "project/CPlug2.h"

class CPlugFeature : public CPlug2 {
  DECLARE_SERIAL(CPlugFeature)

public:
  CPlugFeature() : m_direction(0), m_datatype(6) {}
  CPlugFeature(int32_t featureIndex, int16_t pinIndex, const CString& value, const CString& name, int32_t direction,
               int32_t datatype, const CString& list)
      : CPlug2(pinIndex, value),
        m_featureIndex(featureIndex),
        m_name(name),
        m_direction(direction),
        m_datatype(datatype),
        m_list(list) {}

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  generic_feature* GetValueObject() override;
  generic_control* GetControl() override;
  CPlug2* Duplicate() override;
  int32_t GetDirection() override { return m_direction; }
  int32_t GetDataType() override { return m_datatype; }
  CString GetDefault() override { return CString(); }
  void SetName(const CString& name) override;
  int32_t GetFlags() override;
  CString GetName() override { return m_name; }
  CString GetEnumList() override;
  CString GetFileExtension() override { return m_list; }
  bool UsesPinTable() override { return m_pinIndex >= 0; }

  int32_t GetFeatureIndex() const { return m_featureIndex; }
  void SetFeatureText(const CString& name, const CString& list) {
    m_name = name;
    m_list = list;
  }
  void SetOwnFlags(int32_t flags) { m_flags = flags; }
  const CString& GetListText() const { return m_list; }

protected:
  bool AllowsNoPinIndex() override { return true; }
  void ReadFeatureFields(CArchive& ar);
  // The feature record of the owner for the feature index; false when none.
  bool GetFeature(struct feature_info& info);

  int32_t m_featureIndex = -1;
  CString m_name;
  int32_t m_direction;
  int32_t m_datatype;
  CString m_list;
  int32_t m_flags = 0;
};

class CPlugFeature2 : public CPlugFeature {
  DECLARE_SERIAL(CPlugFeature2)
};

class CPlugFeature3 : public CPlugFeature {
  DECLARE_SERIAL(CPlugFeature3)

public:
  CPlugFeature3() = default;
  // A pin for a feature of a new module (no pin index); relay: the value
  // object made by CreateRelay is a relay.
  CPlugFeature3(int32_t featureIndex, const CString& value, const CString& name, int32_t direction, int32_t datatype,
                const CString& list, bool relay)
      : CPlugFeature(featureIndex, -1, value, name, direction, datatype, list), m_relay(relay ? 1 : 0) {}
  void Serialize(CArchive& ar) override;
  // A relay (relay flag set) or a holder of the data type, stored as the
  // pin's value object.
  void CreateRelay();
  bool IsRelay() const { return m_relay != 0; }

private:
  int32_t m_relay = 0;
};

class CPlugFeature4 : public CPlugFeature {
  DECLARE_SERIAL(CPlugFeature4)

public:
  CPlugFeature4() = default;
  CPlugFeature4(int32_t featureIndex, int16_t pinIndex, const CString& value, const CString& name, int32_t direction,
                int32_t datatype, const CString& list)
      : CPlugFeature(featureIndex, pinIndex, value, name, direction, datatype, list) {}
  ~CPlugFeature4() override;

  void Init(bool loaded) override;
  generic_feature* GetValueObject() override { return m_holder; }
  generic_control* GetControl() override { return m_control; }
  CPlug2* Duplicate() override;
  void SetValueObject(generic_feature* holder) override { m_holder = holder; }
  void SetControl(generic_control* control) override { m_control = control; }
  // A control (outputs) or a holder (other directions) of the data type,
  // owned by the pin and reporting to the module; nothing when one exists.
  void CreateValueObjects();
  // Drops the holder or control made so far and makes them again (a module
  // whose constructor made its pins binds its members this way).
  void RebindValueObjects() {
    ReleaseObjects();
    CreateValueObjects();
  }
  bool OwnsValueObjects() const { return m_owns; }

private:
  void ReleaseObjects();
  bool m_owns = false;
  generic_feature* m_holder = nullptr;
  generic_control* m_control = nullptr;
};

class CPlugGui : public CPlug2 {
  DECLARE_SERIAL(CPlugGui)

public:
  bool IsGuiPlug() override { return true; }
  void SetName(const CString&) override {}
  const InterfaceObject* GetPinDescription() override { return &EmptyDescription(); }
  bool UsesPinTable() override { return false; }

protected:
  bool AllowsNoPinIndex() override { return true; }
};
