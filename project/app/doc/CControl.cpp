/*
 * Keeps one value per patch slot for a panel control and moves changes between the stream, GUI,
 * host and DSP twin. GUI and host edits end in a slot write carrying a ticket, after which
 * OnValueChanged tells listeners and the twin if the current slot changed. Engine writes enter
 * through TakeEngineWrite, which refuses a ticket no newer than the slot's. Setup order matters:
 * slot count, then SetValueType, then Serialize, then Init, which spreads a lone stored value and
 * computes the host positions. UpdateCurrentSlot publishes the program state that audio-thread
 * reads depend on, so it must run whenever that state changes.
 */
#include "project/app/doc/CControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Conversion.h"
#include "base/it_enum_list.h"

#include "engine/modules/ug_control.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/Text.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"
#include "project/ui/VisualFactory.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"
#include "project/parameter_cug_xtra2.h"

IMPLEMENT_SERIAL(CControl, CUG, 1)

namespace {
// Get returns a reference, so a slot holding null needs a string that outlives the call.
const std::string kEmptyText;
}  // namespace

// --- text slots ---------------------------------------------------------------------------------

CControl::TextSlots::~TextSlots() {
  // Each string has one owner: a slot holds its present text, m_retired the replaced ones. Set
  // moves the pointer out of the slot before retiring it, so nothing is deleted twice.
  for (int32_t i = 0; i < m_size; ++i) delete m_slots[static_cast<size_t>(i)].load();
  for (const std::string* s : m_retired) delete s;
}

// Surviving strings are moved, not copied. Going from 1 slot to 3 keeps the string of slot 0 and
// adds two empty ones; a negative count is taken as 0.
void CControl::TextSlots::Resize(int32_t n) {
  n = std::max(n, 0);
  auto slots = std::make_unique<std::atomic<const std::string*>[]>(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    slots[static_cast<size_t>(i)].store(i < m_size ? m_slots[static_cast<size_t>(i)].exchange(nullptr)
                                                   : new std::string());
  // Runs only when shrinking: the cut-off slots were not moved to the new array and still own
  // their strings.
  for (int32_t i = n; i < m_size; ++i) delete m_slots[static_cast<size_t>(i)].load();
  m_slots = std::move(slots);
  m_size = n;
}

// The reference stays good only until a later Set on this slot frees the string, so don't hold it
// across changes.
const std::string& CControl::TextSlots::Get(int32_t i) const {
  if (i < 0 || i >= m_size) throw std::invalid_argument("text slot out of range");
  const std::string* s = m_slots[static_cast<size_t>(i)].load();
  return s ? *s : kEmptyText;
}

void CControl::TextSlots::Set(int32_t i, const std::string& text) {
  if (i < 0 || i >= m_size) throw std::invalid_argument("text slot out of range");
  // The copy is made before the swap, so text may refer to the string being replaced. The old
  // string is only retired, because a reader may have loaded its pointer just before the exchange.
  const std::string* old = m_slots[static_cast<size_t>(i)].exchange(new std::string(text));
  if (old) m_retired.push_back(old);
  FreeRetired();
}

void CControl::TextSlots::FreeRetired() {
  // A reader that came after the exchange above sees the new text; one that
  // is still under way keeps the old texts alive until a later change.
  if (m_readers.load() != 0) return;
  // Read counts itself before it loads a pointer, so a count of 0 after the exchange means no
  // reader still holds a retired string.
  for (const std::string* s : m_retired) delete s;
  m_retired.clear();
}

// Copies the text out so the caller never holds a pointer into the store. The result is cut to fit
// and always terminated: "Hello" with capacity 4 gives "Hel" and returns 3. A slot out of range
// gives an empty text instead of the exception Get throws.
size_t CControl::TextSlots::Read(int32_t i, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  out[0] = '\0';
  if (i < 0 || i >= m_size) return 0;
  // Must come before the load; counted later, the string could be freed between the load and the
  // copy.
  m_readers.fetch_add(1);
  const std::string* s = m_slots[static_cast<size_t>(i)].load();
  size_t n = 0;
  if (s) {
    n = std::min(s->size(), capacity - 1);
    std::memcpy(out, s->data(), n);
  }
  out[n] = '\0';
  // Only after the copy is done may the string be freed.
  m_readers.fetch_sub(1);
  return n;
}

// --- construction -------------------------------------------------------------------------------

CControl::CControl(Module_Info* type) : CUG(type) {
  AddOwnedParameter(
      new parameter_cug_xtra2(this, CString("Hint"), &CControl::SetHint, &CControl::GetHint, false, CString()));
}

CControl::~CControl() = default;

// The type is set first because BitsOf and SetAllPatchesFromText choose by it. With no slots only
// the type is recorded; m_cells stays unset, which IsNumeric checks before a cell is touched.
void CControl::SetValueType(int32_t type) {
  m_valueType = type;
  if (m_slotCount <= 0) return;
  const size_t n = static_cast<size_t>(m_slotCount);
  if (type == VT_INT || type == VT_DOUBLE) {
    // Every slot starts as a stored 0 (ticket 0).
    m_cells = std::make_unique<tw::TimedCell[]>(n);
    for (size_t i = 0; i < n; ++i) m_cells[i].Document().Write({0, BitsOf(0.0), 0.0f});
  } else if (type == VT_TEXT) {
    m_texts.Resize(m_slotCount);
    SetAllPatchesFromText(CString());
  }
}

// --- slots --------------------------------------------------------------------------------------

CString CControl::PlugText(const char* name) {
  CPlug2* p = FindPlugByName(CString(name));
  return p ? p->GetValueText() : CString();
}

bool CControl::HasPlug(const char* name) { return FindPlugByName(CString(name)) != nullptr; }

// A name without a plug is ignored, so callers need not check first.
void CControl::SetPlugText(const char* name, const CString& text) {
  if (CPlug2* p = FindPlugByName(CString(name))) p->SetValueText(text);
}

// Gives the slots in use, not the size of the store: with 128 slots, a plug reading "0" gives 128,
// while "1" or no plug gives 1.
int32_t CControl::GetPatchCount() {
  if (m_slotCount > 0) {
    CPlug2* ignore = FindPlugByName(CString("Ignore Program Change"));
    if (!ignore || ignore->GetValueText() == CString("1")) return 1;
  }
  return m_slotCount;
}

int32_t CControl::GetCurrentPatch() {
  if (GetPatchCount() <= 1) return 0;
  auto* container = dynamic_cast<CContainer*>(GetParent());
  // The program is not limited to the store here. With 128 slots and program 200, ReadSlot falls
  // back to slot 0, while SetSlotBits drops the write.
  return container ? static_cast<int16_t>(container->GetCurrentProgram()) : 0;
}

// Publishes what ResolveSlot needs, since the audio thread can't walk the parent chain or read
// plugs. Without a container or patch manager the program cell is null and ResolveSlot uses
// m_currentSlot.
void CControl::UpdateCurrentSlot() {
  m_currentSlot.store(GetCurrentPatch());
  m_perPatch.store(GetPatchCount() > 1);
  auto* container = dynamic_cast<CContainer*>(GetParent());
  CPatchManager* patches = container ? container->GetPatchManager() : nullptr;
  m_programCell.store(patches ? patches->GetProgramCell() : nullptr);
}

int32_t CControl::ReadSlot(int32_t slot) {
  if (slot < 0) slot = GetCurrentPatch();
  // Returns 0 for an empty store too, so callers still have to check that the store has cells or
  // slots.
  return slot >= 0 && slot < m_slotCount ? slot : 0;
}

// There is no conversion between types: a double or text store gives 0 here, as an int store does
// in GetDoubleValue.
int32_t CControl::GetIntValue(int32_t slot) {
  slot = ReadSlot(slot);
  return m_valueType == VT_INT && IsNumeric() ? tw::BitsInt(m_cells[static_cast<size_t>(slot)].Read().bits) : 0;
}

double CControl::GetDoubleValue(int32_t slot) {
  slot = ReadSlot(slot);
  return m_valueType == VT_DOUBLE && IsNumeric() ? tw::BitsDouble(m_cells[static_cast<size_t>(slot)].Read().bits) : 0.0;
}

// An int maps through the enum list. A double is scaled by 0.1, so 5.0 gives about 0.5 before
// tw::HostValue; derived controls with another range override this.
float CControl::PositionOfBits(uint64_t bits) {
  const double v = NumberOf(bits);
  switch (m_valueType) {
    case VT_INT: return EnumValueToNormalized(GetEnumList(), static_cast<int32_t>(v));
    case VT_DOUBLE: return tw::HostValue(static_cast<float>(v * static_cast<double>(0.1f)));
    default: return 0.0f;
  }
}

void CControl::RefreshPositions() {
  if (!IsNumeric()) return;
  for (int32_t i = 0; i < m_slotCount; ++i) {
    tw::TimedHalf& half = m_cells[static_cast<size_t>(i)].Document();
    // Only the document's half is read and written back, with its ticket and bits unchanged, so
    // which half counts as newer stays the same.
    tw::TimedHalf::Value v = half.Read();
    v.position = PositionOfBits(v.bits);
    half.Write(v);
  }
}

// Neither resolves a negative slot nor compares tickets: callers resolve the slot first, and one
// out of range is dropped.
void CControl::WriteSlot(int32_t slot, uint64_t bits, uint64_t ticket, float position) {
  if (!IsNumeric() || slot < 0 || slot >= m_slotCount) return;
  m_cells[static_cast<size_t>(slot)].Document().Write({ticket, bits, position});
}

void CControl::SetSlotBits(int32_t slot, uint64_t bits, float position) {
  if (slot < 0) slot = GetCurrentPatch();
  if (!IsNumeric() || slot < 0 || slot >= m_slotCount) return;
  tw::TimedCell& cell = m_cells[static_cast<size_t>(slot)];
  // The newest value again (a widget's echo) changes nothing. A host value
  // waiting for the next block is in the cell already by then (every host
  // entry copies it in first), or was dropped by the host's newer one.
  if (cell.Read().bits == bits) return;
  // The ticket is taken only once the value is known to differ, so an echo can't outrank a write
  // from elsewhere.
  cell.Document().Write({tw::TakeTicket(), bits, position});
  // Comes after the write, because listeners and the twin read the value back from the store. A
  // change to another slot only marks the document modified.
  if (slot == GetCurrentPatch()) OnValueChanged(true);
  SetModified();
}

void CControl::SetIntValue(int32_t slot, int32_t v) {
  const uint64_t bits = tw::IntBits(v);
  SetSlotBits(slot, bits, PositionOfBits(bits));
}

void CControl::SetDoubleValue(int32_t slot, double v) {
  const uint64_t bits = tw::DoubleBits(v);
  SetSlotBits(slot, bits, PositionOfBits(bits));
}

bool CControl::BitsForPosition(float x, uint64_t& bits) {
  if (m_valueType != VT_INT) return false;
  // As generic_parameter::SetNormalized picks a list entry.
  it_enum_list it(GetEnumList());
  const int32_t count = it.GetCount();
  // The small deduction keeps x = 1 inside the list: with 4 entries, 3.99999 floors to index 3,
  // not 4. At x = 0.5 the product is 1.999995, which gives index 1.
  const double pos = std::floor((static_cast<double>(count) - 0.00001) * static_cast<double>(x));
  // The upper limit keeps the cast to int32 defined for a huge product; fmin also turns a NaN into
  // the limit.
  const int32_t index = pos < 0 ? 0 : static_cast<int32_t>(std::fmin(pos, 2147483647.0));
  if (!it.MoveToIndex(index)) return false;
  bits = tw::IntBits(it.CurrentItem()->value);
  return true;
}

void CControl::SetFromHost(float x) {
  x = tw::HostValue(x);
  uint64_t bits = 0;
  if (!IsNumeric() || !BitsForPosition(x, bits)) {
    // Taken when the store has no mapping for positions, as with doubles in this class, or when
    // the list has no entry at the index.
    SetNormalized(x);
    return;
  }
  // The host reads back exactly the position it gave.
  SetSlotBits(-1, bits, x);
}

void CControl::TakeHostWrite(const tw::PendingHostWrite::Value& w) {
  uint64_t bits = 0;
  if (!IsNumeric() || !BitsForPosition(w.position, bits)) {
    SetNormalized(w.position);
    return;
  }
  // The slot was fixed when the host wrote, so the value goes there even if the program has
  // changed since.
  const int32_t slot = w.slot >= 0 && w.slot < m_slotCount ? w.slot : 0;
  tw::TimedCell& cell = m_cells[static_cast<size_t>(slot)];
  const tw::TimedCell::Value now = cell.Read();
  // With ticket 12 in the cell, a host write with ticket 10 or 12 is dropped.
  if (w.ticket <= now.ticket) return;  // a newer write is there
  // Written with the host's place in the timeline.
  cell.Document().Write({w.ticket, bits, w.position});
  // The ticket and position are stored even for an equal value, so later comparisons see the
  // host's write; only the notifications are left out.
  if (now.bits == bits) return;
  if (slot == GetCurrentPatch()) OnValueChanged(true);
  SetModified();
}

void CControl::SetValueFromText(int32_t slot, const CString& text) {
  if (slot < 0) {
    slot = GetCurrentPatch();
    if (slot < 0) return;
  }
  if (slot >= m_slotCount) return;
  switch (m_valueType) {
    case VT_INT: SetIntValue(slot, platform::TextToInt32(text.str())); break;
    case VT_TEXT:
      // Text takes the same steps as SetSlotBits: an equal text changes nothing, otherwise swap,
      // notify for the current slot and mark modified. The size check matters because Get and Set
      // throw beyond the end.
      if (slot >= m_texts.Size() || m_texts.Get(slot) == text.str()) return;
      m_texts.Set(slot, text.str());
      if (slot == GetCurrentPatch()) OnValueChanged(true);
      SetModified();
      break;
    case VT_DOUBLE: SetDoubleValue(slot, platform::TextToDouble(text.str())); break;
    default: break;
  }
}

// RefreshFromDsp uses this for a value that came from the twin, which OnValueChanged(true) would
// send straight back. Numeric values still take a new ticket and so replace older writes.
void CControl::StoreValueText(int32_t slot, const CString& text) {
  if (slot < 0) slot = GetCurrentPatch();
  if (slot < 0 || slot >= m_slotCount) return;
  if (m_valueType == VT_INT)
    WriteSlot(slot, tw::IntBits(platform::TextToInt32(text.str())), tw::TakeTicket());
  else if (m_valueType == VT_DOUBLE)
    WriteSlot(slot, tw::DoubleBits(platform::TextToDouble(text.str())), tw::TakeTicket());
  else if (m_valueType == VT_TEXT && slot < m_texts.Size())
    m_texts.Set(slot, text.str());
}

CString CControl::DoubleValueText(double v) {
  const float f = static_cast<float>(v);
  // The number of decimals is chosen after the change to single precision but before rounding to
  // text: 0.99999999 becomes 1.0f and shows "1.00", while 99.999 still takes two decimals and
  // shows "100.00".
  const int decimals = f < 1.0f ? 3 : f < 100.0f ? 2 : 1;
  return CString(platform::DoubleToFixedText(static_cast<double>(f), decimals).c_str());
}

CString CControl::GetValueText(int32_t slot) {
  // Needed before ReadSlot, which would answer 0 for a store without slots.
  if (m_slotCount <= 0) return CString();
  slot = ReadSlot(slot);
  switch (m_valueType) {
    case VT_INT: return CString(platform::IntToText(GetIntValue(slot)).c_str());
    case VT_TEXT: return slot < m_texts.Size() ? CString(m_texts.Get(slot).c_str()) : CString();
    case VT_DOUBLE:
      // The stored value, not what a derived control reads from it (a
      // slider button's snapped value).
      return DoubleValueText(CControl::GetDoubleValue(slot));
    default: return CString("UnSupported Datatype");
  }
}

// The range is cut to the store, and the document is not marked modified. In a store of one slot,
// a call with 1..0 becomes 0..0, so slot 0 is rewritten with its own value and listeners are still
// told.
void CControl::CopyPatchValue(int32_t from, int32_t first, int32_t last) {
  if (from < 0 || from >= m_slotCount) return;
  first = std::min(first, m_slotCount - 1);
  last = std::min(last, m_slotCount - 1);
  first = std::max(first, 0);
  // One write: the copies take one ticket.
  const uint64_t ticket = tw::TakeTicket();
  // Read once before the loop, so every copy gets the same value even when the range includes the
  // source slot or the engine writes meanwhile.
  const tw::TimedCell::Value source = IsNumeric() ? m_cells[static_cast<size_t>(from)].Read() : tw::TimedCell::Value{};
  for (int32_t i = first; i <= last; ++i) {
    if (IsNumeric())
      WriteSlot(i, source.bits, ticket, source.position);
    else if (m_valueType == VT_TEXT && i < m_texts.Size() && from < m_texts.Size() && i != from)
      m_texts.Set(i, m_texts.Get(from));
  }
  const int32_t current = GetCurrentPatch();
  // An empty range, first above last, ends here without a notification.
  if (current >= first && current <= last) OnValueChanged(true);
}

// Slot 0 is parsed and the rest copied from it. If the current slot is 0, SetValueFromText
// notifies when the value changed; if it is a later one, CopyPatchValue does.
void CControl::SetAllPatchesFromText(const CString& text) {
  if (m_slotCount <= 0) return;
  SetValueFromText(0, text);
  CopyPatchValue(0, 1, m_slotCount - 1);
}

// Pass false when the change comes from the DSP side or a program change: listeners refresh
// quietly and nothing is sent back to the twin.
void CControl::OnValueChanged(bool toHost) {
  if (m_slotCount <= 0) return;
  if (toHost) {
    NotifyValueChanged();
    SendValueToDsp();
  } else {
    NotifyValueChangedQuiet();
  }
}

void CControl::SendValueToDsp() {
  // The slot must be up to date before the twin is told, since the notification carries no value
  // and the twin reads the store.
  UpdateCurrentSlot();
  if (dynamic_cast<ug_control*>(GetDspObject())) NotifyDspObjects(1, 0);
}

// --- audio-thread reads -------------------------------------------------------------------------

uint64_t CControl::ReadSlotBits(int slot, int32_t type, uint64_t* ticket) {
  slot = ResolveSlot(slot);
  tw::TimedCell::Value v;  // a store of another type reads 0 with ticket 0
  if (m_valueType == type && IsNumeric() && m_slotCount > 0) v = m_cells[static_cast<size_t>(slot)].Read();
  // The ticket and bits come from one Read, so they belong to the same write.
  if (ticket) *ticket = v.ticket;
  return v.bits;
}

double CControl::ReadDoubleValue(int slot, uint64_t* ticket) {
  return tw::BitsDouble(ReadSlotBits(slot, VT_DOUBLE, ticket));
}

int32_t CControl::ReadIntValue(int slot, uint64_t* ticket) { return tw::BitsInt(ReadSlotBits(slot, VT_INT, ticket)); }

int CControl::ResolveSlot(int slot) {
  if (slot < 0) {
    // The program in force now; the document shows it at its next look.
    const tw::TimedCell* program = m_programCell.load(std::memory_order_acquire);
    // Checked before the program: with one slot in use the answer is 0 whatever program is in
    // force.
    if (!m_perPatch.load(std::memory_order_acquire))
      slot = 0;
    else if (program)
      slot = tw::BitsInt(program->Read().bits);
    else
      slot = m_currentSlot.load(std::memory_order_relaxed);
  }
  // A program beyond the store reads slot 0, as in ReadSlot.
  return slot >= 0 && slot < m_slotCount ? slot : 0;
}

// Returns false when the value was not taken. An engine value with ticket 7 loses to a document
// write with ticket 9, and an equal ticket loses too.
bool CControl::TakeEngineWrite(int slot, uint64_t ticket, uint64_t bits, float position) {
  if (!IsNumeric() || m_slotCount <= 0) return false;
  slot = ResolveSlot(slot);
  tw::TimedCell& cell = m_cells[static_cast<size_t>(slot)];
  // A newer write (the document's, made while the engine ran) stays.
  if (ticket <= cell.Read().ticket) return false;
  // The engine writes only its own half and the GUI thread only the document's, so the two never
  // write the same one.
  cell.Engine().Write({ticket, bits, position});
  // Published after the cell is written, so whoever reacts to the news finds the value in place.
  m_news.Publish({0, slot, 0, false, position});
  return true;
}

// The type is tested first, so double bits never reach an int store, nor int bits a double one
// through TakeIntFromDsp.
bool CControl::TakeDoubleFromDsp(int slot, uint64_t ticket, double value, float position) {
  return m_valueType == VT_DOUBLE && TakeEngineWrite(slot, ticket, tw::DoubleBits(value), position);
}

bool CControl::TakeIntFromDsp(int slot, uint64_t ticket, int32_t value, float position) {
  return m_valueType == VT_INT && TakeEngineWrite(slot, ticket, tw::IntBits(value), position);
}

bool CControl::PositionNow(const tw::PendingHostWrite* pending, float& position) {
  if (!KeepsHostPositions() || !IsNumeric() || m_slotCount <= 0) return false;
  const int32_t slot = ResolveSlot(-1);
  const tw::TimedCell::Value v = m_cells[static_cast<size_t>(slot)].Read();
  tw::PendingHostWrite::Value waiting;
  // A waiting host value counts only for the same slot and with a newer ticket: position 0.2 with
  // ticket 8 in the store and 0.7 with ticket 9 waiting gives 0.7. When the function returns
  // false, position is left untouched.
  position = pending && pending->Peek(waiting) && waiting.slot == slot && waiting.ticket > v.ticket ? waiting.position
                                                                                                    : v.position;
  return true;
}

size_t CControl::ReadTextValue(int slot, char* out, size_t capacity) {
  // Takes the cached slot, not the program cell ResolveSlot reads, so text follows a program
  // change once UpdateCurrentSlot has run.
  if (slot < 0) slot = m_currentSlot.load(std::memory_order_relaxed);
  if (slot < 0 || slot >= m_slotCount) slot = 0;
  return m_texts.Read(slot, out, capacity);
}

// --- stream -------------------------------------------------------------------------------------

void CControl::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  if (!ar.IsLoading()) return;
  const int32_t version = GetArchiveVersion();
  if (version > 18) {
    if (version > 83) ar >> m_parameterId;
    int32_t n = 0;
    ar >> n;
    if (n < 0) AfxThrowArchiveException(CArchiveException::generic);  // a negative value count
    // Only the slots the store has take values; the rest are read past.
    const int32_t kept = std::min(n, m_slotCount);
    if (m_valueType == VT_INT) {
      for (int32_t i = 0; i < n; ++i) {
        int32_t v = 0;
        ar >> v;
        // The position 0 is a placeholder until RefreshPositions runs in Init. Ticket 0 lets any
        // later write win.
        if (i < kept) WriteSlot(i, tw::IntBits(v), 0, 0.0f);  // stored: ticket 0
      }
    } else if (m_valueType == VT_TEXT) {
      std::vector<CString> texts;
      ar.ReadStringArray(texts);
      const int32_t count = static_cast<int32_t>(texts.size());
      // Set throws beyond the end, so the text store must cover every slot first.
      if (m_texts.Size() < m_slotCount) m_texts.Resize(m_slotCount);
      for (int32_t i = 0; i < std::min(count, m_slotCount); ++i) m_texts.Set(i, texts[static_cast<size_t>(i)].str());
      // The string array brings its own count, and the single-value test below must use that one.
      n = count;
    } else if (m_valueType == VT_DOUBLE) {
      for (int32_t i = 0; i < n; ++i) {
        double v = 0.0;
        ar >> v;
        if (i < kept) WriteSlot(i, tw::DoubleBits(v), 0, 0.0f);  // stored: ticket 0
      }
    }
    // Only noted here; Init copies slot 0 to the others.
    if (n == 1 && m_slotCount > 1) m_singleValue = true;
  }
  int32_t l = 0, t = 0, r = 0, b = 0;
  ar >> l >> t >> r >> b;
  m_panelRect = tw::Rect{l, t, r, b};
  if (version > 60) ar >> m_hint;
}

void CControl::Init(bool loaded) {
  CUG::Init(loaded);
  if (loaded && m_singleValue) {
    if (m_valueType == VT_TEXT && m_texts.Size() < m_slotCount) m_texts.Resize(m_slotCount);
    // Must come before RefreshPositions, because the copies also carry the placeholder position
    // from loading.
    CopyPatchValue(0, 1, m_slotCount - 1);
  }
  UpdateCurrentSlot();
  RefreshPositions();
}

// --- geometry and title -------------------------------------------------------------------------

tw::Rect CControl::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : CUG::GetRect(kind); }

void CControl::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_PANEL) {
    CUG::SetRect(kind, r);
    return;
  }
  // An unchanged rectangle is not announced, so a view that sets what it was just told causes no
  // further round.
  if (r == m_panelRect) return;
  m_panelRect = r;
  NotifyModule(NC_RECT, tw::VK_PANEL);
}

void CControl::SetTitle(const CString& title) {
  CUG::SetTitle(title);
  // The panel frame can show the title, so it has to be rebuilt with the new one.
  RebuildPanelObject();
}

void CControl::RebuildPanelObject() {
  // The cast to CDocOb* comes first because, with several base classes, that part may lie at
  // another address than the CControl; the receiver only gets an integer to turn back.
  if (CDocOb* parent = GetParent())
    parent->Notify(NC_PLUGS_CHANGED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(this)));
  RefreshDisplay();
}

CVisualOb* CControl::CreateVisualObject(int32_t kind) {
  CVisualOb* ob = CUG::CreateVisualObject(kind);
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  // The module frame is only a fallback: the base made nothing, the type has a panel view, and it
  // doesn't claim its own GUI object.
  if (!ob && factory && kind == tw::VK_PANEL && (GetTypeFlags() & kind) && !(GetTypeFlags() & MI_OWN_GUI_OBJECT))
    ob = factory->CreateModuleFrame(this);
  return ob;
}

// --- DSP link -----------------------------------------------------------------------------------

ug_base* CControl::CreateDspObject() {
  // Done before the twin exists, so its first read of the store already finds the right slot.
  UpdateCurrentSlot();
  ug_base* dsp = CUG::CreateDspObject();
  if (dsp) NotifyDspObjects(2, 0);
  return dsp;
}

void CControl::SendPlugValueToDsp(CPlug2* plug) {
  CUG::SendPlugValueToDsp(plug);
  if (!plug) return;
  const CString name = plug->GetName();
  if (name == CString("Appearance") || name == CString("Show Readout") || name == CString("Show Title On Panel")) {
    RebuildPanelObject();
  } else if (name == CString("MIDI Controller ID")) {
    // Qualified because CUG has a Notify too; this one reaches the parameter's listeners, not the
    // module's.
    generic_parameter::Notify(NC_MIDI_CONTROLLER_ID, 0);
  } else if (name == CString("MIDI NRPN")) {
    generic_parameter::Notify(NC_MIDI_NRPN, 0);
  } else if (name == CString("Ignore Program Change")) {
    // The plug decides how many slots are in use, so the cached slot and m_perPatch would be stale
    // without this.
    UpdateCurrentSlot();
  }
}

// Does nothing without a ug_control twin. The quiet notification keeps the twin's own value from
// being sent back to it.
void CControl::RefreshFromDsp() {
  auto* control = dynamic_cast<ug_control*>(GetDspObject());
  if (!control) return;
  // A control that writes its values into the store has done so already
  // (exactly, in the program it played); any other hands its value here.
  if (!control->KeepsDocumentValues()) StoreValueText(-1, CString(control->GetValueText().c_str()));
  SetModified();
  NotifyValueChangedQuiet();
}

void CControl::SelectProgram(int32_t /*program*/) {
  // The argument is unused: the slot comes from the container, which must hold the new program
  // before this call.
  UpdateCurrentSlot();
  if (GetPatchCount() > 1) OnValueChanged(false);
}

// On its first outgoing line the control takes over the look of the pin it drives: title and value
// from the pin itself, range, file extension and flags from its master plug. Further lines change
// nothing, so the first pin connected wins.
void CControl::OnLineAdded(CPlug2* plug) {
  if (!plug || plug->GetOwner() != this || plug->CountLines() != 1 || plug->GetDataType() == 2) return;
  tw::IWire* wire = plug->GetLines().front();
  if (!wire || wire->GetSourcePlug() != plug) return;
  CPlug2* dest = wire->GetDestPlug();
  CPlug2* master = dest ? dest->GetMasterPlug() : nullptr;
  if (!master || master == plug) return;
  SetTitle(dest->GetName());
  m_hint = CString();
  tw::PinRange range;
  master->GetRange(range.a, range.b, range.c, range.d);
  // Range and extension come before the value, so a derived control already knows its limits when
  // the value is set.
  AdoptPinRange(range);
  AdoptFileExtension(master->GetFileExtension());
  RefreshDisplay();
  const CString value = dest->GetValueText();
  // A pin without a value text leaves the control's present values alone.
  if (!value.IsEmpty()) SetAllPatchesFromText(value);
  if (master->GetFlags() & 2) SetPlugText("Ignore Program Change", CString("1"));
}

// The base class hears of it only when an output plug has lost its last line.
void CControl::OnLineRemoved(CPlug2* plug) {
  if (plug && plug->GetDirection() != DR_IN && plug->CountLines() == 0) CUG::OnLineRemoved(plug);
}

// --- MIDI controller binding --------------------------------------------------------------------

int32_t CControl::GetMidiControllerId() {
  generic_parameter* p = FindParameter(CString("MIDI Controller ID"), false);
  // The result is -1 when there is no such parameter, whereas GetMidiNrpn gives 0.
  return p ? platform::TextToInt32(p->GetValueAsText().str()) : -1;
}

int32_t CControl::GetMidiNrpn() {
  generic_parameter* p = FindParameter(CString("MIDI NRPN"), false);
  return p ? platform::TextToInt32(p->GetValueAsText().str()) : 0;
}

void CControl::SetMidiControllerId(int32_t n) {
  SetPlugText("MIDI Controller ID", CString(platform::IntToText(n).c_str()));
  // Listeners are told even if the module has no such plug and nothing was stored.
  generic_parameter::Notify(NC_MIDI_CONTROLLER_ID, 0);
}

void CControl::SetMidiNrpn(int32_t n) {
  SetPlugText("MIDI NRPN", CString(platform::IntToText(n).c_str()));
  generic_parameter::Notify(NC_MIDI_NRPN, 0);
}
