// CPlug2: one pin of a module in the project document, the document twin
// of an engine plug.
//
// A pin stands for one entry of its module type's pin table (its pin
// index; -1 for pins that stand for none, such as feature pins), keeps its
// value as text, lists the wires joined to it (the container owns them),
// and may have a value object (a holder or relay of variable.h) through
// which a module or panel widget reads and writes the value. Every pin is
// also a generic_parameter.
//
// Pin flags (of the description, or computed by a subclass):
//   0x4 renamable, 0x8 auto-duplicating spare, 0x10 file name,
//   0x20 output carrying a user value, 0x100/0x2000 hidden unless wired,
//   0x400 GUI pin, 0x800 GUI list made by the owner ("{AUTO}"),
//   0x1000 shown only while the container shows spares,
//   0x4000 exempt from the list-compatibility rule,
//   0x8400 GUI pin in patch memory, 0x10000 input in patch memory.
//
// Wires are reached through tw::IWire, which the wire class implements;
// the wire class (CLine2) is registered in the class registry before
// projects with wires are read.
//
// Stream (read only): int16 pin index, value text, and for file versions
// above 35 the wire list (before version 45 it may name old wires, see
// tw::IOldWire). A pin index below -1 is refused at load (and -1
// for pins that must stand for a table entry); an index past the module
// type's table is refused by the module once its type is known.
//
// Threads: GUI thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/graph/UPlug.h"
#include "project/generic_parameter.h"
#include "platform/classlib/CObject.h"
#include "platform/classlib/CString.h"

class CPlug2;
class CUG;
class CPatchManager;
class generic_control;
class generic_feature;

namespace tw {

// What a pin needs of a wire.
class IWire {
public:
  virtual ~IWire() = default;
  virtual CPlug2* GetSourcePlug() = 0;
  virtual CPlug2* GetDestPlug() = 0;
  // Notifier::Notify on the wire.
  virtual void NotifyWire(int32_t code, intptr_t data) = 0;
  // Deletes the wire as a document object; it leaves both pins.
  virtual void DeleteWire() = 0;
  // The pin is going without deleting the wire: the wire stops naming it.
  virtual void ForgetPlug(CPlug2* /*pin*/) {}
  // The far end of the wire seen from pin.
  CPlug2* GetOtherEnd(const CPlug2* pin) { return GetSourcePlug() == pin ? GetDestPlug() : GetSourcePlug(); }
};

// A wire of an older stream form (files before version 45). Pins list it
// while a project is read but do not keep it: they tell it that they list
// it, and the container replaces it by a real wire once its children are
// read, which the listing pins then list instead.
class IOldWire {
public:
  virtual ~IOldWire() = default;
  virtual void ListedBy(CPlug2* pin) = 0;
};

// Query codes sent along wires: 27 connected list controls read the list
// again, 47 connected controls take the sending pin's value text.
enum : int32_t { PQ_AUTO_LIST = 27, PQ_TAKE_VALUE = 47, PQ_BIND_GUI = 53, PQ_GUI_UNWIRED = 54 };

}  // namespace tw

class CPlug2 : public CObject, public generic_parameter {
  DECLARE_SERIAL(CPlug2)

public:
  CPlug2();
  CPlug2(int16_t pinIndex, const CString& value);
  ~CPlug2() override;

  // --- object side -------------------------------------------------------------
  void Serialize(CArchive& ar) override;
  // A pin stored in patch memory gets its patch parameter here
  // (CDocOb::AddPatchPin of its module).
  virtual void Init(bool loaded);
  virtual bool IsGuiPlug() { return (GetFlags() & 0x400) != 0; }
  // A plain pin has a value object or control only when its module handed
  // it a member (CUG::BindUiVariable); the pin does not own it.
  virtual generic_feature* GetValueObject() { return m_boundHolder; }
  virtual generic_control* GetControl() { return m_boundControl; }
  virtual CPlug2* Duplicate();
  virtual void SetValueObject(generic_feature* holder) { m_boundHolder = holder; }
  virtual void SetControl(generic_control* control) { m_boundControl = control; }
  virtual CPlug2* GetPartner() { return nullptr; }
  virtual int32_t GetDirection();
  virtual void GetRange(double& a, double& b, double& c, double& d);
  int32_t GetDataType() override;
  CString GetDefault() override;
  virtual int32_t Query(CPlug2* from, int32_t code);
  virtual CPlug2* GetMasterPlug() { return this; }
  virtual void AddLine(tw::IWire* wire);
  void SetName(const CString& name) override { (void)name; }
  virtual int32_t GetFlags();
  virtual const InterfaceObject* GetPinDescription();

  // --- generic_parameter side --------------------------------------------------
  CString GetName() override;
  CString GetUnits() override { return GetDataType() == 5 ? "Volts" : ""; }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override;
  bool IsEditable() override;
  CString GetValueAsText() override;
  void SetValueFromText(const CString& text) override;
  CString GetEnumList() override;
  CString GetFileExtension() override;
  bool IsFilename() override { return (GetFlags() & 0x10) != 0; }

  // --- value text and value object ---------------------------------------------
  void SetValueText(const CString& text);
  const CString& GetStoredValueText() const { return m_value; }
  void PushValueToValueObject();
  void SetValueObjectFromText(bool quiet);
  CString GetValueText();
  // The owned value object (distinct from the virtual GetValueObject);
  // the pin deletes it.
  generic_feature* GetOwnedValueObject() const { return m_valueObject; }
  void SetOwnedValueObject(generic_feature* object);

  // --- wires -------------------------------------------------------------------
  void RemoveLine(tw::IWire* wire);
  void DeleteAllLines();
  void NotifyLineRemoved();
  void NotifyLines(int32_t code, intptr_t data);
  CPlug2* GetConnectedPlug();
  bool IsConnectedTo(const CPlug2* pin);
  int CountLiveWires();
  bool AcceptsAnotherWire();
  // The connection rules: false with the message of the first rule that
  // fails (empty for a pin joined to itself).
  bool CanConnect(CPlug2* other, CString& message);
  // Joins this pin to another through the owner's container after the
  // rules allow it (a refusal shows its message); stops a running engine
  // around the change. The new wire, or null.
  tw::IWire* ConnectTo(CPlug2* other);
  // Joins this pin to the far end of every wire of another pin.
  void CopyWiresFrom(CPlug2* other);
  const std::vector<tw::IWire*>& GetLines() const { return m_lines; }
  // Drops the wire list without touching the wires (a pin that a damaged
  // stream left without owner goes without deleting wires others own).
  void ForgetLines() { m_lines.clear(); }
  // Takes a wire that is going away out of the list, and nothing else.
  void DropLine(tw::IWire* wire) { m_lines.erase(std::remove(m_lines.begin(), m_lines.end(), wire), m_lines.end()); }
  // Appends a wire as a stream's wire list does (nothing else happens: no
  // spare, no value copy); while the load runs the wire stays its
  // container's.
  void AddStreamLine(tw::IWire* wire) {
    m_lines.push_back(wire);
    m_linesFromStream = true;
  }
  // The load finished: the pin's wires are its own from now on.
  void ConfirmStreamLines() { m_linesFromStream = false; }
  int CountLines() const { return static_cast<int>(m_lines.size()); }

  // --- display and state -------------------------------------------------------
  void GetPosition(int32_t& x, int32_t& y) const {
    x = m_x;
    y = m_y;
  }
  void SetPosition(int32_t x, int32_t y);
  bool IsVisible();
  bool IsUnused();
  bool HasDspValue();
  bool IsAutoEnumList();
  void SyncGuiPlugValue();
  static uint32_t GetTypeColour(int32_t datatype, bool bright);
  bool IsHidden() const { return m_hidden != 0; }
  void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }

  CUG* GetOwner() const { return m_owner; }
  void SetOwner(CUG* owner) { m_owner = owner; }
  int16_t GetPinIndex() const { return m_pinIndex; }
  void SetPinIndex(int16_t index) { m_pinIndex = index; }
  // True when the pin's description comes from its module type's pin
  // table (so its index must lie inside the table).
  virtual bool UsesPinTable() { return true; }
  // True for container IO pins (CPlugIO2).
  virtual bool IsIOPlug() { return false; }

  // The resolved pin behind a chain of container IO pins.
  CPlug2* ResolveThroughIOPlugs();

  // The description used for an index past a module type's table.
  static const InterfaceObject& EmptyDescription();

  // The class of the wires in pin wire lists, CLine2, found by its name in
  // the class registry (null: the wire class is not registered yet, and a
  // stream whose pins hold wires cannot be read).
  static const CRuntimeClass* GetWireClass();

protected:
  // A query follows wires back to their source and container IO pins to
  // their partners. A stored project may join pins in a loop (two inputs
  // wired to each other both ways), so one query visits each pin once:
  // the outermost Query opens the record of visited pins, a pin asked
  // again answers 0 at once, and the pins a query passes it on to are
  // asked through AskOnce, so a repeat does not overwrite the answer.
  class QueryVisit {
  public:
    QueryVisit(CPlug2* pin, CPlug2* from, int32_t code);
    ~QueryVisit();
    QueryVisit(const QueryVisit&) = delete;
    QueryVisit& operator=(const QueryVisit&) = delete;
    // The pin was asked before in this query: it answers 0 and asks no
    // further.
    bool Repeated() const { return m_repeated; }

  private:
    bool m_outermost = false;
    bool m_repeated = false;
  };
  // Asks pin (Query) unless this query asked it already; false then, and
  // answer is left as it was.
  static bool AskOnce(CPlug2* pin, CPlug2* from, int32_t code, int32_t& answer);

  // Whether a pin of this class may have pin index -1 in a stream.
  virtual bool AllowsNoPinIndex() { return false; }
  void ReadBase(CArchive& ar);

  CUG* m_owner = nullptr;
  int16_t m_pinIndex = -1;
  CString m_value;
  std::vector<tw::IWire*> m_lines;
  // The wire list came from a stream and the load has not finished (Init
  // clears it): those wires belong to their container or to the load, so
  // a pin deleted by a failed load leaves them alone.
  bool m_linesFromStream = false;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_hidden = 0;
  generic_feature* m_valueObject = nullptr;
  // The module's members behind a plain GUI pin (see GetValueObject).
  generic_feature* m_boundHolder = nullptr;
  generic_control* m_boundControl = nullptr;
};
