// Pins with a user name: CPlugNameable (renamable pins, flag 0x4),
// CPlugIO2 (a container's IO pin, linked to a partner pin on the other side
// of the container boundary) and CPlugControled (an older pin kind with its
// own direction, data type and file extension).
//
// An IO pin is unlinked (direction 2, no partner) until its first wire;
// from then on it and its partner mirror each other: opposite directions,
// the same data type and name. Partner links are kept symmetric: a stream
// whose partner already belongs to another pin is refused, and a pin that
// goes clears its partner's link.
//
// Streams (after the base's fields):
//   CPlugNameable   name (text)
//   CPlugIO2        uint16 direction; partner (object reference of class
//                   CPlugIO2); file versions >= 94962: uint16 data type
//   CPlugControled  int32 direction; int32 data type; file extension
//
// Threads: GUI thread only.
#pragma once

#include "project/CPlug2.h"

class CPlugNameable : public CPlug2 {
  DECLARE_SERIAL(CPlugNameable)

public:
  CPlugNameable() = default;
  CPlugNameable(int16_t pinIndex, const CString& value, const CString& name) : CPlug2(pinIndex, value), m_name(name) {}

  void Serialize(CArchive& ar) override;
  CString GetName() override { return m_name; }
  // Renames: NC_TITLE with the new name, the owner's OnPlugsChanged, the
  // document marked modified, and the partner renamed too.
  void SetName(const CString& name) override;

protected:
  CString m_name;
};

class CPlugIO2 : public CPlugNameable {
  DECLARE_SERIAL(CPlugIO2)

public:
  CPlugIO2() : m_direction(0), m_datatype(-1) {}
  CPlugIO2(int16_t pinIndex, const CString& value, const CString& name)
      : CPlugNameable(pinIndex, value, name), m_direction(2), m_datatype(5) {}
  ~CPlugIO2() override;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  generic_feature* GetValueObject() override;
  generic_control* GetControl() override;
  CPlug2* GetPartner() override { return m_partner; }
  int32_t GetDirection() override { return m_direction; }
  int32_t GetDataType() override { return m_datatype; }
  int32_t Query(CPlug2* from, int32_t code) override;
  CPlug2* GetMasterPlug() override { return ResolveThroughIOPlugs(); }
  void AddLine(tw::IWire* wire) override;
  int32_t GetFlags() override;
  CString GetEnumList() override;
  CString GetFileExtension() override;
  bool IsIOPlug() override { return true; }

  // Links both ways (a and b become each other's partner).
  static void Link(CPlugIO2* a, CPlugIO2* b);
  // Both pins forget each other.
  void Unlink();
  void SetDirection(int32_t d) { m_direction = d; }
  void SetDataType(int32_t t) { m_datatype = t; }

private:
  CPlugIO2* m_partner = nullptr;
  int32_t m_direction;
  int32_t m_datatype;
  // False while a read of this pin has not reached its direction yet.
  bool m_directionKnown = true;
};

class CPlugControled : public CPlugNameable {
  DECLARE_SERIAL(CPlugControled)

public:
  CPlugControled() = default;
  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  int32_t GetDirection() override { return m_direction; }
  int32_t GetDataType() override { return m_datatype; }
  int32_t GetFlags() override;
  CString GetFileExtension() override { return m_extension; }
  bool IsFilename() override { return !m_extension.IsEmpty(); }
  void SetNormalized(float x) override;
  // Text: a holder for outputs, else a relay. Data types 5 and 6: outputs a
  // float holder bound to this pin (variable_float_normalised_plug), else a
  // float relay. Other types: none.
  void CreateValueObject();

private:
  int32_t m_direction = 0;
  int32_t m_datatype = 5;
  CString m_extension;
};
