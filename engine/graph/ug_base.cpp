/*
 * Runs one module of the sound graph, from building its plugs to processing samples between its
 * queued events. Plugs come from the document or from the module's own list; connections are made
 * next, and Open then hands out sample pointers and queues a first state for the connected inputs.
 * After that a change travels as an event: QueuePlugStateChange stores the source's value,
 * RunPieces stops at its sample, UpdatePlugVariableFromEvent writes the input and HandleEvent
 * tells the module. For polyphony, marks passed down and up the connections select the modules,
 * which CopyToClone, CloneConnections and InsertVoiceAdders duplicate and sum. The sort gives a
 * source a higher order than its destinations and throws on a loop.
 */
#include "engine/graph/ug_base.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

#include "engine/graph/DocumentLink.h"
#include "engine/graph/LookupTable.h"
#include "engine/master/SampleClock.h"
#include "engine/graph/TextEventData.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/TwException.h"
#include "engine/voices/VoiceGroup.h"

// The text is composed here, while both modules can still be asked for their names, so reading it
// later needs neither of them. Either module may be null.
TwException::TwException(int code, ug_base* first, ug_base* second) : m_code(code), m_first(first), m_second(second) {
  auto name = [](ug_base* m) { return m ? m->GetModuleName() : std::string("(none)"); };
  if (code == FEEDBACK_PATH) {
    m_text = "Feedback path: '" + name(first) + "' and '" + name(second) +
             "' are connected in a loop. Use a 'Feedback Delay' module to close a loop.";
  } else if (code == SEVERAL_NOTE_SOURCES) {
    m_text = name(first) +
             " : You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. Put each in "
             "it's own container.";
  } else {
    m_text = "Engine build error " + std::to_string(code);
  }
}

// A module that is not polyphonic stands for itself, since all voices share it. A polyphonic one
// gives its listed clone, or null when none is listed, which CloneConnections takes as a
// connection to leave out.
ug_base* CUGLookupList::FindClone(ug_base* m) const {
  if (!m->IsPolyphonic()) return m;
  for (const auto& p : m_pairs)
    if (p.first == m) return p.second;
  return nullptr;
}

// process_function is never null, so a module that sets none of its own can still be run.
ug_base::ug_base() : process_function(static_cast<process_func_ptr>(&ug_base::ProcessNothing)) {}

ug_base::~ug_base() {
  if (m_audio_master) {
    m_audio_master->RemoveActive(this);
    m_audio_master->ForgetModule(this);
  }
  DeletePlugs();
  DeleteEvents();
}

void ug_base::SetAudioMaster(TwAudioMaster* m) {
  // Setting the same master again keeps the engine id; a change of master gives up the old
  // registration before taking a new one.
  if (m_audio_master == m && m_engine_id) return;
  if (m_audio_master && m_engine_id) m_audio_master->ForgetModule(this);
  m_audio_master = m;
  m_engine_id = m ? m->RegisterModule(this) : 0;
  if (m && !m_report_name[0]) KeepReportName();
}

ug_event* ug_base::MakeEvent(uint32_t time, int32_t type, int32_t p1, intptr_t p2, int32_t p3, ug_event_data* data) {
  return NewEvent(m_audio_master ? m_audio_master->GetEventPool() : nullptr, time, type, p1, p2, p3, data);
}

// --- plugs ---

UPlug* ug_base::GetPlug(int index) const {
  // The size is cast to int so that a negative index is compared as negative and not as a huge
  // unsigned number.
  if (index < 0 || index >= static_cast<int>(plugs.size()))
    throw std::out_of_range("ug_base::GetPlug: plug index out of range");
  return plugs[index];
}

// Finds the name's position in a freshly made ListPlugs list and returns the plug at that
// position, so it relies on the plugs standing in list order. Null when no name matches.
UPlug* ug_base::GetPlugByName(const std::string& name) {
  std::vector<InterfaceObject> list;
  ListPlugs(list);
  for (size_t i = 0; i < list.size() && i < plugs.size(); ++i)
    if (list[i].name == name) return plugs[i];
  return nullptr;
}

// Counts n down over the patch parameter plugs only: with n = 1 the first one fails the test and
// lowers n to 0, and the second is returned. Null when there are too few or n is negative.
UPlug* ug_base::GetParameterPlug(int n) const {
  for (UPlug* p : plugs)
    if ((p->flags & PF_PATCH_PARAM) && n-- == 0) return p;
  return nullptr;
}

void ug_base::AddPlug(UPlug* p) { plugs.push_back(p); }

namespace {
bool TakesNoPlugFromList(const tw::DocPin& pin) {
  return (pin.flags & (tw::PIN_SPARE | tw::PIN_NO_PLUG_FROM_LIST)) != 0;
}
// BuildPlugsFromDocument and SetPlugDefaultsFromDocument must skip the same pins by this rule, or
// defaults would land on the wrong plugs.
bool HasNoDspPlug(const tw::DocPin& pin) {
  return (pin.flags & tw::PIN_GUI_ONLY) && !(pin.flags & tw::PIN_PATCH_WRITES_DSP);
}

// Which description each pin's plug takes: the pin's own index in its
// type's list where every pin's index names a distinct description of its
// direction and data type (a container without IO pins leaves its unused
// "Spare" out, and its "Polyphony" is still the second description);
// otherwise, as in a damaged project, the pin's position. -1: none.
std::vector<int> DescriptionOfPins(tw::IDspDocument* doc, const std::vector<InterfaceObject>& list) {
  // Both mappings are filled in one pass. With the list {Spare, Polyphony} and a single pin of
  // index 1, byIndex gives 1 (Polyphony) where byPosition would give 0 (Spare).
  const int n = doc->GetPinCount();
  std::vector<int> byIndex(static_cast<size_t>(n), -1), byPosition(static_cast<size_t>(n), -1);
  std::vector<bool> taken(list.size(), false);
  bool indexesHold = true;
  for (int i = 0; i < n; ++i) {
    const tw::DocPin pin = doc->GetPin(i);
    if (HasNoDspPlug(pin) || TakesNoPlugFromList(pin)) continue;
    if (i < static_cast<int>(list.size())) byPosition[static_cast<size_t>(i)] = i;
    const int k = pin.index >= 0 ? pin.index : i;
    // The range test comes first because it guards the lookups in taken and list that follow it.
    if (k >= static_cast<int>(list.size()) || taken[static_cast<size_t>(k)] ||
        list[static_cast<size_t>(k)].direction != pin.direction ||
        list[static_cast<size_t>(k)].datatype != pin.datatype) {
      // One misfit drops the whole index mapping, yet the loop goes on: the position mapping still
      // needs the remaining pins.
      indexesHold = false;
      continue;
    }
    taken[static_cast<size_t>(k)] = true;
    byIndex[static_cast<size_t>(i)] = k;
  }
  return indexesHold ? byIndex : byPosition;
}
}  // namespace

// Makes one plug for each pin that has a DSP side, in pin order, which SetPlugDefaultsFromDocument
// counts on. ListPlugs is asked of this object, so a clone's descriptions refer to the clone's own
// members and not to the original's.
void ug_base::BuildPlugsFromDocument(tw::IDspDocument* doc) {
  std::vector<InterfaceObject> list;
  const bool fromModule = doc->PlugsFromModule();
  if (fromModule) ListPlugs(list);
  const std::vector<int> described = fromModule ? DescriptionOfPins(doc, list) : std::vector<int>();
  const int n = doc->GetPinCount();
  for (int i = 0; i < n; ++i) {
    tw::DocPin pin = doc->GetPin(i);
    if (HasNoDspPlug(pin)) continue;
    UPlug* p;
    if (TakesNoPlugFromList(pin)) {
      p = new UPlug(this, pin.direction, pin.datatype);
      AddPlug(p);
    } else if (fromModule) {
      const int k = i < static_cast<int>(described.size()) ? described[static_cast<size_t>(i)] : -1;
      // A pin without a usable description still gets a plug of its own direction and type, so
      // later plugs keep their places.
      p = k >= 0 ? new UPlug(this, list[static_cast<size_t>(k)]) : new UPlug(this, pin.direction, pin.datatype);
      AddPlug(p);
    } else {
      InterfaceObject io;
      p = doc->GetStaticPlugDescription(i, io) ? new UPlug(this, io) : new UPlug(this, pin.direction, pin.datatype);
      AddPlug(p);
      // The variable is bound by the pin's own index where it has one, since the position shifts
      // when pins are left out.
      AssignPlugVariable(pin.index >= 0 ? pin.index : i, p);
    }
  }
}

void ug_base::CreatePlugs(tw::IDspDocument* doc) {
  // The document has to be set before KeepReportName, which takes the module's title from it.
  m_document = doc;
  KeepReportName();
  if (TwAudioMaster* m = doc->GetAudioMaster()) SetAudioMaster(m);
  BuildPlugsFromDocument(doc);
  if (m_audio_master) m_audio_master->RegisterMessageTarget(this, doc->GetMessageHandle());
  // Last, because it walks the finished plug list to give variables and count audio plugs.
  AllocateAudioBuffers();
}

// The way to build plugs without a document: the list itself decides, and descriptions that are
// for the GUI only or ask for no DSP plug are left out.
void ug_base::CreatePlugsFromDescriptions() {
  std::vector<InterfaceObject> list;
  ListPlugs(list);
  for (const InterfaceObject& io : list) {
    if ((io.flags & IO_GUI_ONLY) && !(io.flags & IO_PATCH_TO_DSP)) continue;
    if (io.flags & IO_NO_DSP_PLUG) continue;
    AddPlug(new UPlug(this, io));
  }
}

void ug_base::SetPlugDefaultsFromDocument() {
  if (!m_document) return;
  const int n = m_document->GetPinCount();
  // Plugs are counted apart from pins, since a skipped pin has no plug: if pin 0 is skipped, pin 1
  // belongs to plug 0.
  int plugIndex = 0;
  for (int i = 0; i < n; ++i) {
    tw::DocPin pin = m_document->GetPin(i);
    if ((pin.flags & tw::PIN_GUI_ONLY) && !(pin.flags & tw::PIN_PATCH_WRITES_DSP)) continue;
    if (plugIndex >= static_cast<int>(plugs.size())) break;
    UPlug* p = plugs[plugIndex++];
    // A GUI pin with a DSP plug is one the patch memory writes: its value
    // text gives the plug its hidden setter, which the patch memory feeds.
    if (!pin.carries_default) continue;
    p->SetDefaultText(pin.value);
  }
}

void ug_base::CreatePlugVariables() {
  for (UPlug* p : plugs) p->CreateVariable();
}

// Gives storage to plugs of all types, not just audio, and counts the audio ones. The counts
// restart at zero, so calling it again does not add them up twice.
void ug_base::AllocateAudioBuffers() {
  m_audio_in_count = m_audio_out_count = 0;
  for (UPlug* p : plugs) {
    p->CreateVariable();
    if (p->DataType == DT_AUDIO) {
      if (p->Direction == DR_OUT)
        ++m_audio_out_count;
      else
        ++m_audio_in_count;
    }
  }
}

void ug_base::DeletePlugs() {
  // All connectors go before any plug: a connector takes itself off both its plugs when deleted,
  // and both may belong to this module. That removal is also what ends the inner loop.
  for (auto it = plugs.rbegin(); it != plugs.rend(); ++it) {
    UPlug* p = *it;
    while (!p->connections.empty()) delete p->connections.back();
  }
  for (auto it = plugs.rbegin(); it != plugs.rend(); ++it) delete *it;
  plugs.clear();
}

// State events hold the connector as a bare pointer in parm2, so they have to be dropped before
// the connector is freed, or HandleEvent would follow a dead pointer.
void ug_base::DiscardConnectionEvents(connector* c) {
  DiscardEvents([c](const ug_event* e) {
    return e->eventType == UET_STAT_CHANGE && reinterpret_cast<connector*>(e->parm2) == c;
  });
}

// Returns the connector that ends up feeding `to`, or null when both ends are the same plug. If A
// already feeds a single audio or MIDI input and B is added, the result is A and B into the
// adder's plug 1 and its plug 0 into the input. Without a parent or an adder the second connection
// is made directly.
connector* ug_base::ConnectPlugs(UPlug* from, UPlug* to) {
  from = from->EndOfProxyChain();
  to = to->EndOfProxyChain();
  // A plug never feeds itself (a damaged project can ask for it through its
  // IO pins): the connector would be listed twice on it.
  if (from == to) return nullptr;
  // A second source of a single input is summed by an adder in front of it.
  // Only a connection that feeds `to` counts: one where it is the source
  // (a plug with both roles) would have an adder inserted after every adder.
  connector* old = nullptr;
  for (connector* c : to->connections)
    if (c->destination == to) {
      old = c;
      break;
    }
  if (old && !(to->flags & PF_MULTI_INPUT) && (to->DataType == DT_AUDIO || to->DataType == DT_MIDI) &&
      to->UG->GetModuleParent()) {
    // Kept aside because the old connector is deleted before its source is connected again.
    UPlug* oldSource = old->source;
    ug_base* adder = to->UG->GetModuleParent()->CreateAdder(oldSource->DataType);
    if (adder && adder->GetPlugCount() >= 2) {
      // The old connector must be gone before the adder is joined to `to`; otherwise that call
      // would find the input still fed and ask for another adder.
      delete old;
      ConnectPlugs(from, adder->GetPlug(1));
      ConnectPlugs(oldSource, adder->GetPlug(1));
      connector* last = ConnectPlugs(adder->GetPlug(0), to);
      // Set only after the adder's output is connected: with the proxy already in place, that
      // connection would be led back to the adder's own input. From now on further sources for
      // this input go to the adder.
      to->proxy = adder->GetPlug(1);
      return last;
    }
  }
  connector* con = new connector(from, to);
  // A multi-input plug's variable is a BaseInputArray, so the source is added to it as one more
  // input; other plugs take over the source's present value.
  if ((to->flags & PF_MULTI_INPUT) && to->DataType != DT_MIDI) {
    if (to->io_variable) to->InputArray()->AddInput(from);
  } else {
    CopyValueAcross(from, to);
  }
  // A source that was still is raised to ST_STATIC so its value counts as news for the new
  // destination; one that runs is left running.
  if (to->DataType != DT_MIDI && to->Direction != DR_PARAMETER && from->m_state < ST_STATIC) from->m_state = ST_STATIC;
  return con;
}

// --- running ---

int ug_base::GetBlockPosition() const {
  // The clocks are unsigned, so the difference stays right when they wrap. Clock 1040 in a block
  // that started at 1000 gives position 40.
  return m_audio_master ? static_cast<int>(m_clock - m_audio_master->m_block_start_clock) : 0;
}

void ug_base::Wake() {
  if (m_audio_master) m_audio_master->WakeModule(this);
  // A suspended module keeps its sleeping mark, which Resume reads to decide how to bring it back.
  if (!(m_flags & UGF_SUSPENDED)) sleeping = false;
}

void ug_base::Process(int sampleframes) {
  if (m_voice_group)
    m_voice_group->Process(this, sampleframes);
  else
    RunPieces(sampleframes, process_function, &ug_base::UpdatePlugVariableFromEvent);
}

// Splits the piece at event times. With 64 samples from clock 1000 and an event at 1020, it runs
// 20 samples, handles the event with m_clock at 1020, then runs the other 44. An event at 1064 is
// left for the next piece. `run` is a reference, so when it refers to process_function and a
// handler changes that, the next stretch already uses the new function.
void ug_base::RunPieces(int sampleframes, const process_func_ptr& run, plug_update_ptr update) {
  uint32_t t = m_clock;
  const uint32_t end = t + static_cast<uint32_t>(sampleframes);
  int pos = GetBlockPosition();
  int remaining = sampleframes;
  // A run from the piece's start goes on from the previous call when the
  // host's call alone cut it there; one to the piece's end is continued
  // when the host's call alone ends it. Pieces without such a cut (the
  // common case) leave both flags false.
  const TwAudioMaster* master = m_audio_master;
  const bool cuts = master && (master->PieceStartIsHostCut() || master->PieceEndIsHostCut());
  // Only a run that stopped at this very cut goes on from it: a module
  // resumed or woken here starts afresh.
  bool continues =
      cuts && master->PieceStartIsHostCut() && t == master->m_clock && m_host_cut_owed && m_host_cut_clock == t;
  const bool endCut = cuts && master->PieceEndIsHostCut() && end == master->m_piece_end_clock;
  // Work owed at a host cut is settled unless the run goes on from it (an
  // event due here settles it in HandleEventsDueAt).
  if (m_host_cut_owed && !continues) SettleHostCut();
  while (const ug_event* first = FirstEvent()) {
    const int32_t d = tw::ClockDiff(first->timeStamp, t);
    // A late event or one due now gives length 0, so it is handled at once without running; one
    // past the piece is limited to the samples left.
    int length = d <= 0 ? 0 : (d < remaining ? d : remaining);
    if (length > 0) {
      if (cuts) {
        m_run_continues = continues;
        // The run counts as continued only if it reaches the host's cut with no event due exactly
        // there, since such an event would make the next run start afresh.
        m_run_continued = endCut && length == remaining && tw::ClockDiff(first->timeStamp, end) > 0;
        continues = false;
      }
      m_host_cut_owed = false;  // settled, or taken up by the run going on
      (this->*run)(pos, length);
      m_host_cut_owed = m_run_continued;
      m_host_cut_clock = end;
      remaining -= length;
      t += static_cast<uint32_t>(length);
      // Moved on before the events are handled, so handlers that read m_clock see the event's
      // sample and not the start of the run.
      m_clock = t;
      if (remaining == 0) {  // later events stay for the next piece
        if (cuts) m_run_continues = m_run_continued = false;
        return;
      }
      pos += length;
    }
    HandleEventsDueAt(t, update);
    // After an event the next run is a new start, even when no samples were processed before it.
    continues = false;
  }
  if (remaining > 0) {
    if (cuts) {
      m_run_continues = continues;
      m_run_continued = endCut;
    }
    m_host_cut_owed = false;
    (this->*run)(pos, remaining);
    m_host_cut_owed = m_run_continued;
    m_host_cut_clock = end;
  }
  if (cuts) m_run_continues = m_run_continued = false;
  m_clock = end;
}

void ug_base::HandleEventsDueAt(uint32_t t, plug_update_ptr update) {
  // Late events are handled now; handlers see every input that changed
  // at this sample, after the work owed at a host cut here is done. The
  // waiting events keep their samples (a late one is dated t only when it
  // is taken), so the list stays in its order and what a handler queues
  // for t goes after them.
  SettleHostCut();
  for (ug_event* e = FirstEvent(); e && tw::ClockAtOrBefore(e->timeStamp, t); e = e->next)
    if (e->eventType == UET_STAT_CHANGE) (this->*update)(e);
  // What the handlers send counts as sent by this module, in the engine
  // block of this sample.
  TwAudioMaster* master = m_audio_master;
  // The previous value is put back at the end, so handling that happens inside another module's
  // handling returns the credit to the outer one.
  const EventProcessor* outer = master ? master->m_handling : nullptr;
  if (master) master->m_handling = this;
  // The list is read afresh each time round, so an event that a handler queues for this same
  // sample is handled in this call too.
  while (FirstEvent() && tw::ClockAtOrBefore(FirstEvent()->timeStamp, t)) {
    ug_event* e = TakeFirstEvent();
    e->timeStamp = t;
    HandleEvent(e);
    FreeEvent(e);
  }
  if (master) master->m_handling = outer;
}

void ug_base::HandleNotification(int code, int /*value*/) {
  if (code == 1) TransmitPendingStatic();
}

void ug_base::HandleEvent(ug_event* e) {
  switch (e->eventType) {
    case UET_STAT_CHANGE: {
      connector* c = reinterpret_cast<connector*>(e->parm2);
      const state_type s = static_cast<state_type>(e->parm1);
      // The state is set before OnPlugStateChange so the handler finds it on the plug. ST_STATIC
      // describes a single change, so afterwards the input rests at ST_STOP, while ST_RUN stays.
      c->destination->m_state = s;
      OnPlugStateChange(e->timeStamp, c, s);
      if (s == ST_STATIC) c->destination->m_state = ST_STOP;
      break;
    }
    case UET_UI_NOTIFY: HandleNotification(e->parm1, e->parm3); break;
    // A new value for one of this module's plugs, given in parm2. It is written in the plug's own
    // type and then passed on to the plug's destinations as one change at the event's sample.
    case UET_PARAM_VALUE: {
      UPlug* p = reinterpret_cast<UPlug*>(e->parm2);
      if (!p || !p->io_variable) break;
      switch (p->DataType) {
        // Only the low 16 bits count, read as signed: 0xFFFF becomes -1.
        case DT_LIST: p->ListValue() = static_cast<int16_t>(e->parm3 & 0xFFFF); break;
        case DT_BOOL: p->BoolValue() = e->parm3 != 0; break;
        case DT_FLOAT: p->FloatValue() = e->parm3AsFloat(); break;
        case DT_INT: p->IntValue() = e->parm3; break;
        case DT_TEXT:
          // An event whose data is not text leaves the old text in place.
          if (auto* t = dynamic_cast<TextEventData*>(e->data)) p->TextValue() = t->text;
          break;
        default: break;
      }
      p->TransmitState(e->timeStamp, ST_STATIC);
      break;
    }
    case UET_TIMED_CALLBACK:
      if (e->callback) (this->*(e->callback))();
      break;
    default: break;
  }
}

ug_base* ug_base::Create() { return new ug_base; }

// The clone has plugs and variables but no connections; CloneConnections adds those once the
// lookup can name the other clones.
ug_base* ug_base::Clone(CUGLookupList& /*lookup*/) {
  ug_base* c = Create();
  CopyToClone(c);
  return c;
}

void ug_base::CopyToClone(ug_base* clone) {
  clone->m_document = m_document;
  clone->m_handle = m_handle;
  clone->m_sort_order = m_sort_order;
  clone->parent_container = parent_container;
  clone->patch_control_container = patch_control_container;
  std::memcpy(clone->m_report_name, m_report_name, sizeof m_report_name);
  clone->SetAudioMaster(m_audio_master);
  if (m_document)
    clone->BuildPlugsFromDocument(m_document);
  else
    clone->CreatePlugsFromDescriptions();
  // Plugs the original gained beyond its description have no entry to build from, so they are
  // copied from the original's plugs.
  for (size_t i = clone->plugs.size(); i < plugs.size(); ++i) clone->AddPlug(new UPlug(clone, *plugs[i]));
  for (size_t i = 0; i < clone->plugs.size() && i < plugs.size(); ++i)
    clone->plugs[i]->flags = plugs[i]->flags & ~PF_OWNS_VARIABLE;
  clone->AllocateAudioBuffers();
  // The clone starts neither suspended nor open, whatever the original's condition; it has to be
  // opened itself.
  clone->m_flags = (m_flags & ~(UGF_SUSPENDED | UGF_OPEN)) | UGF_CLONE;
  // Taken through GetOriginal, so a clone made from a clone still points at the first module.
  clone->m_original = GetOriginal();
  // Links the clone in right behind this module, ahead of clones made earlier.
  clone->m_next_clone = m_next_clone;
  m_next_clone = clone;
}

void ug_base::Suspend() {
  if (m_flags & UGF_NEVER_SUSPEND) return;
  if (m_audio_master) m_audio_master->RemoveActive(this);
  // The sleeping mark is left alone, so Resume can tell a module that was active from one that
  // slept.
  m_flags |= UGF_SUSPENDED;
}

void ug_base::Resume() {
  if (!(m_flags & UGF_SUSPENDED)) return;
  // Cleared before Wake is called below, because Wake leaves a suspended module asleep.
  m_flags &= ~UGF_SUSPENDED;
  if (!sleeping) {
    if (m_audio_master) m_audio_master->InsertActive(this);
  } else if (EventsWaiting()) {
    Wake();
  }
  if (m_hold_count > 0) ResetHoldCount();
}

void ug_base::QueueMidiEvent(uint32_t time, int32_t message, UPlug* input) {
  AddEvent(MakeEvent(time, UET_MIDI, message, reinterpret_cast<intptr_t>(input)), true);
}

// While a module is suspended nothing handles its events, so repeated changes of one connection
// would pile up. Of those dated before the current block only the last is kept. With the block at
// 5000 and changes at 4100, 4200, 4900 and 5010, the first two go.
void ug_base::DropDuplicatePlugEvents(connector* c) {
  if (!m_audio_master) return;
  const uint32_t blockStart = m_audio_master->m_block_start_clock;
  auto stale = [c, blockStart](const ug_event* e) {
    return e->eventType == UET_STAT_CHANGE && reinterpret_cast<connector*>(e->parm2) == c &&
           tw::ClockBefore(e->timeStamp, blockStart);
  };
  const ug_event* latest = nullptr;
  for (const ug_event* e = FirstEvent(); e; e = e->next)
    if (stale(e)) latest = e;
  if (!latest) return;
  bool beforeLatest = true;
  DiscardEvents([&](const ug_event* e) {
    // Relies on DiscardEvents visiting the list from its front: everything stale ahead of the
    // latest is dropped, and the latest itself is kept.
    if (e == latest) beforeLatest = false;
    return beforeLatest && stale(e);
  });
}

void ug_base::QueuePlugStateChange(uint32_t time, connector* c, state_type s) {
  const bool suspended = (m_flags & UGF_SUSPENDED) != 0;
  if (suspended) DropDuplicatePlugEvents(c);
  // Keeps the value as it is at sending, because the source may change again before the event is
  // handled. Only types that fit 32 bits travel this way; text and double are read from the source
  // on arrival.
  int32_t snapshot = 0;
  UPlug* src = c->source;
  if (src->io_variable) {
    switch (src->DataType) {
      case DT_LIST: snapshot = src->ListValue(); break;
      case DT_BOOL: snapshot = src->BoolValue() ? 1 : 0; break;
      case DT_FLOAT: std::memcpy(&snapshot, src->io_variable, 4); break;
      case DT_INT: snapshot = src->IntValue(); break;
      default: break;
    }
  }
  AddEvent(MakeEvent(time, UET_STAT_CHANGE, s, reinterpret_cast<intptr_t>(c), snapshot), !suspended);
}

void ug_base::UpdatePlugVariableFromEvent(ug_event* e) {
  connector* c = reinterpret_cast<connector*>(e->parm2);
  UPlug* dest = c->destination;
  UPlug* src = c->source;
  // A multi-input plug's variable is its input array and not a value, so writing here would damage
  // it.
  if (!dest->io_variable || (dest->flags & PF_MULTI_INPUT)) return;
  // The stored value is read by the destination's type, so both ends of a connection need the same
  // one.
  switch (dest->DataType) {
    case DT_LIST: dest->ListValue() = static_cast<int16_t>(e->parm3); break;
    case DT_TEXT:
      if (src->io_variable && src->DataType == DT_TEXT) dest->TextValue() = src->TextValue();
      break;
    case DT_DOUBLE:
      if (src->io_variable && src->DataType == DT_DOUBLE) dest->DoubleValue() = src->DoubleValue();
      break;
    case DT_BOOL: dest->BoolValue() = e->parm3 != 0; break;
    case DT_FLOAT: std::memcpy(dest->io_variable, &e->parm3, 4); break;
    case DT_INT: dest->IntValue() = e->parm3; break;
    default: break;
  }
}

int ug_base::Open() {
  ResetHoldCount();
  if (m_audio_master) m_audio_master->InsertActive(this);
  for (UPlug* p : plugs) {
    if (!p->m_sample_ptr) continue;
    float* s = p->GetSamplePtr();
    // An unconnected audio input reads the master's silent block, so process functions can read
    // the pointer without testing it.
    if (!s && p->DataType == DT_AUDIO && m_audio_master) s = m_audio_master->GetSilentBlock()->GetBlock();
    *p->m_sample_ptr = s;
  }
  PullInputStates();
  m_flags |= UGF_OPEN;
  return 0;
}

void ug_base::Close() { m_flags &= ~UGF_OPEN; }

// Gives the connected inputs their first state on opening. A still source is reported as
// ST_STATIC, since its value is new to this module even though it does not change.
void ug_base::PullInputStates() {
  for (UPlug* p : plugs) {
    if (!p->IsInput()) continue;
    for (connector* c : p->connections) {
      state_type s = c->source->m_state;
      if (s == ST_STOP) s = ST_STATIC;
      // Audio refers to the source's block and an integer arrives in the event's snapshot, so
      // neither is copied here.
      if (!(p->flags & PF_MULTI_INPUT) && p->DataType != DT_INT && p->DataType != DT_AUDIO && p->DataType != DT_MIDI)
        CopyValueAcross(c->source, p);
      QueuePlugStateChange(m_clock, c, s);
    }
  }
}

void ug_base::OnUiMessage(int32_t id, my_input_stream& strm) {
  if (id == NotiMessageId() && m_audio_master) m_audio_master->OnNotificationMessage(strm);
}

void ug_base::OnMessage(int32_t id, my_input_stream& strm) {
  if (sleeping && !(m_flags & UGF_SUSPENDED)) Wake();
  OnUiMessage(id, strm);
}

void ug_base::QueueCallback(uint32_t time, ug_func f) {
  ug_event* e = MakeEvent(time, UET_TIMED_CALLBACK);
  if (!e) return;
  // MakeEvent has no argument for the callback, so it is stored before the event is queued.
  e->callback = f;
  AddEvent(e, true);
}

void ug_base::QueueProgramChange(uint32_t time, int program, uint64_t ticket) {
  // The ticket travels in parm2, so the change keeps its place in the order of writes although it
  // is applied later.
  AddEvent(MakeEvent(time, UET_PROG_CHANGE, program, static_cast<intptr_t>(ticket)), true);
}

void ug_base::SendNotification(int code, int value) {
  if (m_audio_master) m_audio_master->SendNotification(this, code, value);
}

// A module with events waiting stays active, because they are handled only while it is processed.
void ug_base::SleepIfIdle() {
  if (!EventsWaiting() && !sleeping) {
    if (m_audio_master) m_audio_master->RemoveActive(this);
    sleeping = true;
  }
}

void ug_base::ProcessSleep(int /*start_pos*/, int /*sampleframes*/) {
  if (CanSleep()) SleepIfIdle();
}

void ug_base::ResetHoldCount() { m_hold_count = EngineBlockSize(); }

RefreshQueue* ug_base::IdleQueue() const {
  return m_audio_master && m_audio_master->GetApp() ? m_audio_master->GetApp()->GetRefreshQueue() : nullptr;
}

void ug_base::RequestGuiRefresh() {
  if (!m_document) return;
  Refreshable* r = m_document->GetRefreshable();
  RefreshQueue* q = IdleQueue();
  if (r && q) q->Add(r);
}

// Null without a document, so callers have to cope with having no kept state.
void* ug_base::KeptBlock(size_t bytes) { return m_document ? m_document->KeptState(bytes) : nullptr; }

std::string ug_base::GetModuleName() const {
  if (m_document) return m_document->GetTitle();
  int status = 0;
  char* d = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  // Copied into a string before the free below, since the demangled name is a heap block that
  // belongs to this function. When demangling fails the raw type name is used.
  std::string n = (status == 0 && d) ? d : typeid(*this).name();
  std::free(d);
  if (n.rfind("class ", 0) == 0) n.erase(0, 6);
  return n;
}

// Stored once in a fixed array so that ReportMessage need not build strings on the heap. Longer
// names are cut to fit.
void ug_base::KeepReportName() { std::snprintf(m_report_name, sizeof m_report_name, "%s", GetModuleName().c_str()); }

void ug_base::ReportMessage(const char* text) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s : %s", m_report_name[0] ? m_report_name : typeid(*this).name(), text ? text : "");
  if (m_audio_master) m_audio_master->PostMessageBox(buf);
}

void ug_base::TransmitPendingStatic() {
  for (UPlug* p : plugs) {
    if (p->Direction == DR_OUT && (p->flags & PF_VALUE_CHANGED)) {
      // Cleared before sending, so a change marked while the state is being transmitted is kept
      // for the next call.
      p->flags &= ~PF_VALUE_CHANGED;
      p->TransmitState(m_clock, ST_STATIC);
    }
  }
}

// --- structure ---

ug_base* ug_base::GetOriginal() { return m_original ? m_original : this; }

Voice* ug_base::GetVoice() {
  ModuleParent* parent = GetModuleParent();
  return parent ? parent->FindVoiceOf(this) : nullptr;
}

void ug_base::SetPolyphonic(bool on) {
  if (on)
    m_flags |= UGF_POLYPHONIC;
  else
    m_flags &= ~UGF_POLYPHONIC;
}

// Searches from the last plug backwards, so with several connected outputs it is the last one
// whose first connection counts.
ug_base* ug_base::GetFirstConnectedDestination() {
  for (auto it = plugs.rbegin(); it != plugs.rend(); ++it)
    if ((*it)->Direction == DR_OUT && !(*it)->connections.empty()) return (*it)->connections.front()->destination->UG;
  return nullptr;
}

bool ug_base::HasPolyphonicInput() {
  for (UPlug* p : plugs)
    if (p->IsInput() && (p->flags & PF_POLYPHONIC) && (p->flags & PF_POLYPHONY_RELEVANT)) return true;
  return false;
}

// The mark is set before going on, which ends the recursion on loops and on modules reached twice.
// The destination plug is flagged even when its module takes no polyphony.
void ug_base::MarkPolyphonicDownstream() {
  if (m_flags & (UGF_POLYPHONIC_DOWNSTREAM | UGF_NO_POLYPHONY)) return;
  m_flags |= UGF_POLYPHONIC_DOWNSTREAM;
  for (UPlug* p : plugs) {
    if (p->Direction != DR_OUT) continue;
    for (connector* c : p->connections) {
      c->destination->flags |= PF_POLYPHONIC;
      c->destination->UG->MarkPolyphonicDownstream();
    }
  }
}

// Follows only modules the downstream pass has reached, so that pass must be finished first.
void ug_base::MarkPolyphonicUpstream() {
  if (!(m_flags & UGF_POLYPHONIC_DOWNSTREAM) || (m_flags & UGF_POLYPHONIC_UPSTREAM)) return;
  m_flags |= UGF_POLYPHONIC_UPSTREAM;
  for (UPlug* p : plugs) {
    if (!p->IsInput()) continue;
    for (connector* c : p->connections) c->source->UG->MarkPolyphonicUpstream();
  }
}

void ug_base::ApplyPolyphonicMark() {
  // Both marks are needed: a side branch that is fed by a polyphonic module but leads to no place
  // where the upstream pass starts stays single.
  if ((m_flags & UGF_POLYPHONIC_DOWNSTREAM) && (m_flags & UGF_POLYPHONIC_UPSTREAM)) m_flags |= UGF_POLYPHONIC;
}

// -1 means no voice yet and 0 means shared by several. A module reached by voice 1 takes 1;
// reached again by voice 2 it becomes 0 and stays so. The number thus changes at most twice, which
// ends the recursion even on loops.
void ug_base::SetVoiceDownstream(int voice) {
  if (m_voice_number == 0 || m_voice_number == voice || (m_flags & UGF_NO_POLYPHONY)) return;
  m_voice_number = m_voice_number == -1 ? voice : 0;
  for (UPlug* p : plugs) {
    if (p->Direction != DR_OUT) continue;
    for (connector* c : p->connections)
      if (c->destination->UG->parent_container == parent_container) c->destination->UG->SetVoiceDownstream(voice);
  }
}

void ug_base::SetVoiceUpstream(int voice) {
  if (m_voice_number == 0 || m_voice_number == voice || (m_flags & UGF_NO_POLYPHONY)) return;
  m_voice_number = m_voice_number == -1 ? voice : 0;
  for (UPlug* p : plugs) {
    if (!p->IsInput()) continue;
    for (connector* c : p->connections)
      if (c->source->DataType != DT_MIDI && c->source->UG->parent_container == parent_container)
        c->source->UG->SetVoiceUpstream(voice);
  }
}

void ug_base::InsertVoiceAdders() {
  ModuleParent* parent = GetModuleParent();
  if (!parent) return;
  for (UPlug* out : plugs) {
    if (out->Direction != DR_OUT) continue;
    if (out->DataType != DT_AUDIO && out->DataType != DT_MIDI) continue;
    // A copy, because deleting and making connections below changes the plug's own list.
    std::vector<connector*> cons = out->connections;
    for (connector* c : cons) {
      UPlug* dest = c->destination;
      // Polyphonic destinations have a copy for each voice, and multi-input plugs take several
      // sources themselves, so neither needs an adder.
      if (dest->UG->IsPolyphonic() || (dest->flags & PF_MULTI_INPUT)) continue;
      ug_base* adder = parent->CreateAdder(out->DataType);
      if (!adder) continue;
      delete c;
      ConnectPlugs(out, adder->GetPlug(1));
      ConnectPlugs(adder->GetPlug(0), dest);
      // When the clones are connected later, their outputs are led to the adder instead of to the
      // single input. As in ConnectPlugs, this has to follow the adder's own connection.
      dest->proxy = adder->GetPlug(1);
      // The adder is where the voices meet, so it must stay single.
      adder->m_flags |= UGF_NO_POLYPHONY;
      if (dest->UG->m_flags & UGF_NO_VOICE_MONITOR) adder->m_flags |= UGF_NO_VOICE_MONITOR;
    }
  }
}

void ug_base::CloneConnections(ug_base* original, CUGLookupList& lookup) {
  for (size_t i = 0; i < original->plugs.size() && i < plugs.size(); ++i) {
    UPlug* op = original->plugs[i];
    // A copy, since connecting to a shared destination can put an adder in and remove a connector
    // from the original's list.
    std::vector<connector*> cons = op->connections;
    for (connector* c : cons) {
      if (c->source == op) {
        ug_base* destUg = c->destination->UG;
        ug_base* target = lookup.FindClone(destUg);
        if (!target) continue;
        UPlug* destPlug = target == destUg ? c->destination : target->GetPlug(c->destination->GetIndex());
        ConnectPlugs(plugs[i], destPlug);
      } else if (!c->source->UG->IsPolyphonic()) {
        ConnectPlugs(c->source, plugs[i]);
      }
    }
  }
}

tw::IDspPatchManager* ug_base::GetPatchManager() {
  ModuleParent* parent = GetModuleParent();
  return parent ? parent->GetPatchManager() : nullptr;
}

// --- sort ---

int32_t ug_base::HighestDestinationOrder(bool* anyUnsorted) {
  // Stays -1 when no destination has an order yet. anyUnsorted is only ever set to true, so the
  // caller has to start it at false.
  int32_t highest = -1;
  for (UPlug* p : plugs) {
    if (p->Direction != DR_OUT) continue;
    for (connector* c : p->connections) {
      const int32_t o = c->destination->UG->m_sort_order;
      if (o < 0) {
        if (anyUnsorted) *anyUnsorted = true;
      } else if (o > highest) {
        highest = o;
      }
    }
  }
  return highest;
}

void ug_base::CheckFeedback(std::vector<ug_base*>& queue) {
  int32_t lowest = 99999;
  for (UPlug* p : plugs) {
    if (p->Direction != DR_IN) continue;
    for (connector* c : p->connections) {
      ug_base* src = c->source->UG;
      if (src == this) throw TwException(TwException::FEEDBACK_PATH, this, this);
      if (src->m_sort_order == -1) {
        // -2 marks a module as queued, so another destination does not queue it a second time.
        src->m_sort_order = -2;
        queue.push_back(src);
      } else if (src->m_sort_order >= 0) {
        lowest = std::min(lowest, src->m_sort_order);
        // A source must not have a lower order than the module it feeds; one that does is also
        // reached from this module's outputs, which makes a loop.
        if (lowest < m_sort_order) throw TwException(TwException::FEEDBACK_PATH, this, src);
      }
    }
  }
}

// The order comes from the destinations; the inputs are then used to queue sources and to find
// loops.
void ug_base::ResolveSortOrderFromInputs(std::vector<ug_base*>& queue) {
  bool unsorted = false;
  const int32_t highest = HighestDestinationOrder(&unsorted);
  if (unsorted) {
    // Back to -1 and not left at -2, so a destination sorted later can queue this module again.
    m_sort_order = -1;
    return;
  }
  // Leaves a gap of 4 above the highest destination: orders 4 and 8 give 12, or 212 with
  // UGF_HIGH_SORT, and a module with no destinations gets 4.
  m_sort_order = 4 + std::max<int32_t>(highest, 0) + ((m_flags & UGF_HIGH_SORT) ? 200 : 0);
  for (UPlug* p : plugs) {
    if (p->Direction != DR_IN) continue;
    for (connector* c : p->connections) {
      ug_base* src = c->source->UG;
      if (src == this) throw TwException(TwException::FEEDBACK_PATH, this, this);
      if (src->m_sort_order == -1) {
        src->m_sort_order = -2;
        queue.push_back(src);
      } else if (src->m_sort_order >= 0 && src->m_sort_order < m_sort_order) {
        throw TwException(TwException::FEEDBACK_PATH, this, src);
      }
    }
  }
}

// --- tables ---

void ug_base::GetSharedLookup(const std::string& name, ULookup*& table, int32_t key) {
  table = nullptr;
  // The table is null when there is no master or when the one found is of another kind, so callers
  // have to test it.
  if (m_audio_master) table = dynamic_cast<ULookup*>(m_audio_master->GetLookupTable(name, key, tw::LookupKind::Float));
}

void ug_base::GetSharedLookupInteger(const std::string& name, ULookup_Integer*& table, int32_t key) {
  table = nullptr;
  if (m_audio_master)
    table = dynamic_cast<ULookup_Integer*>(m_audio_master->GetLookupTable(name, key, tw::LookupKind::Integer));
}

float* ug_base::GetSincTable() { return SincInterpolationTable(); }

bool CpuHasSse() {
#if defined(__x86_64__) || defined(__i386__)
  // Asked of the processor at run time; the builtin exists for x86 only, so other targets answer
  // false below.
  return __builtin_cpu_supports("sse");
#else
  return false;
#endif
}
