// PatternExchange: hands a sequencer document's pattern data to its DSP
// modules without locks and without sharing anything the GUI edits.
//
// The document edits its own PatternData on the GUI thread. After an edit
// it publishes a copy: the copy is made on the GUI thread, swapped in as
// the current snapshot with one atomic exchange, and is never written
// again. The DSP module reads the current snapshot only at a bar start,
// inside a ReadScope, which marks a reader as busy for the few
// microseconds it takes to fill a bar. A replaced snapshot is freed on the
// GUI thread (at the next Publish or Collect) once no reader is busy: a
// reader that starts after the swap can only see the new snapshot, and
// one that was busy during the swap has finished when the count reads 0.
// Any number of DSP modules may read one exchange.
//
// Threads: construction, Publish, Collect and destruction on the GUI
// thread (destroy after every DSP module that reads it); ReadScope on the
// audio thread: no allocation, no lock, no waiting.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "modules/sequencer/SequencerPatterns.h"

namespace tw {

class PatternExchange {
public:
  explicit PatternExchange(const PatternData& initial);
  ~PatternExchange();
  PatternExchange(const PatternExchange&) = delete;
  PatternExchange& operator=(const PatternExchange&) = delete;

  // GUI thread: makes `data` the snapshot the DSP side reads from its next
  // bar start on, and frees replaced snapshots no reader can still hold.
  // Allocates.
  void Publish(const PatternData& data);
  // GUI thread: frees replaced snapshots when no reader is busy.
  void Collect();
  // Replaced snapshots not yet freed (tests).
  size_t RetiredCount() const { return m_retired.size(); }

  // Audio thread: the current snapshot, valid while the scope lives.
  class ReadScope {
  public:
    explicit ReadScope(PatternExchange* exchange);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
    // Null without an exchange.
    const PatternData* Get() const { return m_data; }

  private:
    PatternExchange* m_exchange;
    const PatternData* m_data = nullptr;
  };

private:
  std::atomic<const PatternData*> m_current;
  std::atomic<int32_t> m_readers{0};
  std::vector<std::unique_ptr<const PatternData>> m_retired;  // GUI thread only
};

// What a sequencer DSP module needs of its document twin (implemented by
// the document classes of "Step Sequencer" and "Drum Sequencer"). Read once
// when the module opens.
class ISequencerDocument {
public:
  virtual ~ISequencerDocument() = default;
  virtual PatternExchange* GetPatternExchange() = 0;
};

}  // namespace tw
