// What the engine needs of the document side.
//
// Every DSP module made from a project has a document twin (the module's
// document object). The engine reads the twin's pins while it creates the
// module's plugs and applies their value texts; it reads the title for
// messages and queues the twin for a GUI refresh. Patch managers and patch
// parameters of the document side are reached through the two small
// interfaces at the end. The document classes themselves implement these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TwAudioMaster;
class UPlug;
class ug_base;
class Refreshable;
struct InterfaceObject;

namespace tw {

class TimedCell;

// One pin of a document module as the engine sees it.
struct DocPin {
  int32_t direction = 0;
  int32_t datatype = 0;
  uint32_t flags = 0;
  std::string value;            // value text applied to the DSP plug
  bool carries_default = true;  // false: the pin's value is not applied
  // The pin's index in its module type's pin list; -1: its position among
  // the document's pins. The two differ once an unused pin is left out.
  int32_t index = -1;
};

// Pin flags the engine reads on document pins.
enum : uint32_t {
  PIN_SPARE = 0x8,  // spare pin that duplicates itself
  PIN_NO_PLUG_FROM_LIST = 0x40,
  PIN_GUI_ONLY = 0x400,
  PIN_PATCH_WRITES_DSP = 0x8000,
};

// The per-patch values a panel control's document keeps, as its DSP twin
// reads them. A negative slot means the current program's slot; a slot
// outside the store reads slot 0. Audio thread: these neither allocate nor
// lock, and are safe while the GUI thread changes the values.
//
// Every value of every slot is the newest write to it (tw::TimedCell): the
// reads give it with its ticket (its place in the write timeline), and a
// value the engine takes itself goes in with its own ticket.
class IControlValues {
public:
  virtual ~IControlValues() = default;
  // The slot's value; *ticket (when asked) the ticket of the write that
  // gave it.
  virtual double ReadDoubleValue(int slot, uint64_t* ticket = nullptr) = 0;
  virtual int32_t ReadIntValue(int slot, uint64_t* ticket = nullptr) = 0;
  // Copies the slot's text into out (NUL-terminated, cut to capacity - 1
  // characters); returns the length copied.
  virtual size_t ReadTextValue(int slot, char* out, size_t capacity) = 0;
  // The slot a read of `slot` reads (a negative slot: the current one).
  virtual int ResolveSlot(int slot) { return slot < 0 ? 0 : slot; }
  // The engine took a value itself (a MIDI controller, a host value it
  // applied) for slot `slot` (as ResolveSlot gave it), as the write with
  // `ticket`: the store keeps it there exactly, at once, unless a newer
  // write is there already, with its position 0..1 for the host. True when
  // it was kept. So the document always holds the newest value of every
  // program, and nothing waits for an idle pass.
  virtual bool TakeDoubleFromDsp(int slot, uint64_t ticket, double value, float position) {
    (void)slot, (void)ticket, (void)value, (void)position;
    return false;
  }
  virtual bool TakeIntFromDsp(int slot, uint64_t ticket, int32_t value, float position) {
    (void)slot, (void)ticket, (void)value, (void)position;
    return false;
  }
};

class IDspDocument {
public:
  virtual ~IDspDocument() = default;
  virtual int GetPinCount() const = 0;
  virtual DocPin GetPin(int index) const = 0;
  // The id under which the twin receives and sends queue messages.
  virtual int32_t GetMessageHandle() const = 0;
  virtual std::string GetTitle() const = 0;
  // True when the module type's plugs come from ug_base::ListPlugs; false
  // when they come from the type's static description.
  virtual bool PlugsFromModule() const = 0;
  // The static plug description of a pin (types registered from a
  // descriptor); false when there is none.
  virtual bool GetStaticPlugDescription(int /*index*/, InterfaceObject& /*out*/) const { return false; }
  // The enum-list text of a pin (for an output, that of the plug it is
  // wired to); empty when it has none. Build thread.
  virtual std::string GetPinEnumList(int /*index*/) const { return {}; }
  // The twin's refresh hook, or null when it has nothing to refresh.
  virtual Refreshable* GetRefreshable() { return nullptr; }
  // The stored values of a panel control's document, or null for any
  // other module.
  virtual IControlValues* GetControlValues() { return nullptr; }
  // The master of the engine being built by the twin's application.
  virtual TwAudioMaster* GetAudioMaster() = 0;
  // A block of `bytes` bytes (zeroed when first made) the twin keeps for
  // its DSP modules from one engine to the next: what a module took from
  // MIDI (a controller's MSB, an output's value) outlives a host's suspend
  // and resume, as it would a MIDI device's stop and start. The same block
  // each time it is asked with the same size; null when the twin keeps
  // none. Build thread; the DSP modules use it on the audio thread.
  virtual void* KeptState(size_t bytes) {
    (void)bytes;
    return nullptr;
  }
  // The current program of the patch memory a "Patch Select" twin selects
  // in (tw::TimedCell: the document's half and the engine's), or null.
  virtual TimedCell* GetProgramCell() { return nullptr; }
};

// The DSP side of a container's patch memory.
class IDspPatchManager {
public:
  virtual ~IDspPatchManager() = default;
  // A MIDI controller value (0..1) for patch parameters that follow the id.
  // Audio thread.
  virtual void OnMidiController(uint32_t time, int32_t controllerId, float value) = 0;
  // The container takes program `program` at time (ticket: the change's
  // place in the write timeline): the parameters that follow programs
  // play that program's values from then on. Audio thread.
  virtual void OnProgramChange(uint32_t time, int program, uint64_t ticket) { (void)time, (void)program, (void)ticket; }
};

// A DSP patch parameter watched by a container's patch-parameter watcher.
class IDspPatchParameter {
public:
  virtual ~IDspPatchParameter() = default;
  virtual int32_t GetDataType() const = 0;
  // Sends the plug's current value to the GUI copy of the parameter.
  // Audio thread.
  virtual void SendValueToUiFrom(UPlug* plug) = 0;
};

// The container's "MIDI Automator Output" module as the container uses it.
class IAutomatorOutput {
public:
  virtual ~IAutomatorOutput() = default;
  virtual void SendController(uint32_t time, int controller, int nrpn, float value) = 0;
  // A patch parameter took a new value (normalised 0..1) with the given
  // controller id; fromPatchChange when a patch change or the first
  // binding caused it. The output may send it on as MIDI. Audio thread.
  virtual void OnParameterChange(float value, int32_t controllerId, bool fromPatchChange) {
    (void)value, (void)controllerId, (void)fromPatchChange;
  }
  // The "MIDI Automator" module the output works for (its channel and its
  // "Send All On Patch Change" setting). Build thread.
  virtual void SetPartner(ug_base* automator) { (void)automator; }
};

}  // namespace tw
