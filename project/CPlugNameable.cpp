/*
 * Implements pins with a name of their own: plain named pins, container IO pins paired across the
 * container boundary, and an older kind that stores its type itself. An IO pin answers for another
 * pin: flags, lists and file extension come from the pin that ResolveThroughIOPlugs finds, and
 * queries on the outgoing side go to the partner. The first wire settles direction, data type and
 * name for both partners at once. The code relies on partners naming each other and facing
 * opposite ways, which linking, reading and unlinking all maintain.
 */
#include "project/CPlugNameable.h"

#include "base/Conversion.h"
#include "platform/classlib/CArchive.h"
#include "project/CUG.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/variable.h"
#include "project/variable_float_normalised_plug.h"

IMPLEMENT_SERIAL(CPlugNameable, CPlug2, 1)
IMPLEMENT_SERIAL(CPlugIO2, CPlugNameable, 1)
IMPLEMENT_SERIAL(CPlugControled, CPlugNameable, 1)

namespace {

// A relay or holder of a data type; null for types without one.
generic_feature* MakeRelay(int32_t datatype) {
  // The caller owns the result. Type 5 has no case, so an IO pin of that type gets null.
  switch (datatype) {
    case 0: return new control_relay<short, MetaData_enum>();
    case 1: return new control_relay<CString, MetaData_filename>();
    case 4: return new control_relay<bool, MetaData_none>();
    case 6: return new control_relay<float, MetaData_float>();
    default: return nullptr;
  }
}
}  // namespace

// --- CPlugNameable -----------------------------------------------------------

void CPlugNameable::Serialize(CArchive& ar) {
  CPlug2::Serialize(ar);
  ar >> m_name;
}

void CPlugNameable::SetName(const CString& name) {
  // Also ends the renaming between partners: each calls the other, and the second call on this pin
  // finds the name already stored. So m_name has to be set before the partner is called.
  if (name == m_name) return;
  m_name = name;
  Notify(NC_TITLE, reinterpret_cast<intptr_t>(m_name.GetString()));
  if (m_owner) {
    m_owner->OnPlugsChanged(this);
    m_owner->SetModified();
  }
  if (CPlug2* partner = GetPartner()) partner->SetName(name);
}

// --- CPlugIO2 ----------------------------------------------------------------

CPlugIO2::~CPlugIO2() { Unlink(); }

void CPlugIO2::Link(CPlugIO2* a, CPlugIO2* b) {
  // Former partners are not told, so link only pins that are free or already paired with each
  // other.
  if (!a || !b || a == b) return;
  a->m_partner = b;
  b->m_partner = a;
}

void CPlugIO2::Unlink() {
  // Without this the partner would keep a pointer to a deleted pin. A partner that names some
  // other pin is left alone.
  if (m_partner && m_partner->m_partner == this) m_partner->m_partner = nullptr;
  m_partner = nullptr;
}

void CPlugIO2::Serialize(CArchive& ar) {
  // Reading the base fields can bring in other pins, the partner among them, before this direction
  // arrives. The flag keeps the partner from comparing against the constructor's 0; this pin makes
  // the comparison itself later.
  m_directionKnown = false;
  CPlugNameable::Serialize(ar);
  uint16_t direction = 0;
  ar >> direction;
  // In (0), out (1), or not decided yet (2: a spare pin no wire has met).
  if (direction > 2) AfxThrowArchiveException(CArchiveException::badIndex);
  m_direction = direction;
  m_directionKnown = true;
  // Reading the partner may read its whole record and link the pair from there, so m_partner may
  // already equal partner here. Linking again then changes nothing.
  auto* partner = static_cast<CPlugIO2*>(tw::ReadLinkedObject(ar, RUNTIME_CLASS(CPlugIO2)));
  if (partner) {
    // Partners are pairs: one pin naming itself, or a pin that is already
    // another pin's partner, cannot be linked; nor can two pins that face
    // the same way (the signal would enter or leave the container twice).
    if (partner == this || (partner->m_partner && partner->m_partner != this) || (m_partner && m_partner != partner) ||
        (partner->m_directionKnown && m_direction < 2 && partner->m_direction == m_direction))
      AfxThrowArchiveException(CArchiveException::badIndex);
    Link(this, partner);
  }
  // Older streams hold no data type; m_datatype keeps its value from construction.
  if (GetArchiveVersion() >= 94962) {
    uint16_t datatype = 0;
    ar >> datatype;
    m_datatype = datatype;
  }
}

void CPlugIO2::Init(bool loaded) {
  if (loaded && IsGuiPlug() && GetDirection() == 0) SetOwnedValueObject(MakeRelay(GetDataType()));
  CPlug2::Init(loaded);
}

generic_feature* CPlugIO2::GetValueObject() {
  if (!IsGuiPlug()) return nullptr;
  CPlug2* master = GetMasterPlug();
  // An unresolved chain can end at this pin, and without the test the call below would repeat
  // forever.
  if (!master || master == this || master->IsIOPlug()) return nullptr;
  return master->GetValueObject();
}

generic_control* CPlugIO2::GetControl() {
  // The partner faces the other way, so its own call ends at the cast below; two outputs would
  // call each other endlessly.
  if (GetDirection() == 1) return m_partner ? m_partner->GetControl() : nullptr;
  return dynamic_cast<generic_control*>(m_valueObject);
}

int32_t CPlugIO2::Query(CPlug2* from, int32_t code) {
  if (GetDirection() == 0) return CPlug2::Query(from, code);
  const QueryVisit visit(this, from, code);
  if (visit.Repeated()) return 0;
  int32_t answer = 0;
  // The answer stays 0 if this query already asked the partner.
  AskOnce(m_partner, from, code, answer);
  return answer;
}

void CPlugIO2::AddLine(tw::IWire* wire) {
  bool firstLink = false;
  if (!m_partner) {
    CPlug2* far = wire->GetOtherEnd(this);
    CPlugIO2* partner = m_owner ? m_owner->FindIoPartner(this) : nullptr;
    if (far && partner && partner != this && !partner->m_partner) {
      Link(this, partner);
      m_datatype = partner->m_datatype = far->GetDataType();
      // If the far pin is an output (1), this pin receives (0) and the partner sends (1). If it is
      // an input, the roles swap and the partner takes over its value text.
      if (far->GetDirection() != 0) {
        m_direction = 0;
        partner->m_direction = 1;
      } else {
        m_direction = 1;
        partner->m_direction = 0;
        partner->SetValueText(far->GetValueText());
      }
      SetName(far->GetName());
      firstLink = true;
    }
  }
  CPlug2::AddLine(wire);
  // SetName above returns early when this pin already bore the far pin's name, and then never
  // reaches the partner; this call does.
  if (firstLink && m_partner) m_partner->SetName(m_name);
}

int32_t CPlugIO2::GetFlags() {
  CPlug2* r = ResolveThroughIOPlugs();
  // 0x404C lacks 0x400, so IsGuiPlug is false until the chain reaches a real pin.
  if (r->IsIOPlug()) return 0x404C;
  // A real pin with 0x8400 gives 0x44C: still a GUI pin, but without the patch memory bit.
  return (r->GetFlags() & ~0x8000) | 0x4C;
}

CString CPlugIO2::GetEnumList() {
  CPlug2* master = GetMasterPlug();
  if (master && !master->IsIOPlug() && master->GetDirection() == 0) return master->GetEnumList();
  return CString();
}

CString CPlugIO2::GetFileExtension() {
  CPlug2* master = GetMasterPlug();
  if (master && !master->IsIOPlug()) return master->GetFileExtension();
  return CString();
}

// --- CPlugControled ----------------------------------------------------------

void CPlugControled::Serialize(CArchive& ar) {
  CPlugNameable::Serialize(ar);
  ar >> m_direction >> m_datatype >> m_extension;
  CreateValueObject();
}

void CPlugControled::Init(bool loaded) {
  CPlug2::Init(loaded);
  // The value text was read before the value object was made, so it is handed over here.
  if (loaded) PushValueToValueObject();
}

int32_t CPlugControled::GetFlags() {
  // Dropping 0x100 keeps the pin from being hidden while unwired. A text output with an extension
  // and table flags 0x100 answers 0x30.
  int32_t f = GetPinDescription()->flags & ~0x100;
  if (m_datatype == 1 && !m_extension.IsEmpty()) f |= 0x10;
  if (m_direction == 1) f |= 0x20;
  return f;
}

void CPlugControled::SetNormalized(float x) {
  if (m_datatype == 5) {
    // Type 5 spans 0 to 10 for x from 0 to 1, so 0.5 stores the text of 5.0.
    SetValueFromText(FloatToTrimmedString(static_cast<double>(x) * 10.0));
    return;
  }
  CPlug2::SetNormalized(x);
}

void CPlugControled::CreateValueObject() {
  generic_feature* v = nullptr;
  if (m_datatype == 1) {
    // The cast gives both branches one common pointer type.
    v = m_direction == 1 ? static_cast<generic_feature*>(new var_text())
                         : new control_relay<CString, MetaData_filename>();
  } else if (m_datatype == 5 || m_datatype == 6) {
    if (m_direction == 1) {
      v = new variable_float_normalised_plug(this);
    } else {
      v = new control_relay<float, MetaData_float>();
    }
  }
  SetOwnedValueObject(v);
}
