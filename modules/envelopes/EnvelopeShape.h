// EnvelopeShape: the break points of a "Multistage Env" as its panel editor
// keeps them, the text the editor stores per patch, the segment table the
// DSP module plays, and the view (span, offset) the editor draws in.
//
// EnvelopeShapeList hands segment tables to the DSP modules without a lock:
// the editor appends, the DSP modules take the newest (ug_envelope_ms adds 1
// to the count of the block it takes and subtracts 1 from the one it drops).
// Every block carries one extra reference of its own from the moment it is
// posted until a DSP module has taken a newer block; a block a DSP module is
// about to take can therefore never be freed under it. GUI thread except
// Newest().
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "modules/envelopes/ug_envelope.h"

namespace tw {

struct EnvelopeSegment {
  float level = 0.0f;  // volts / 10, -1..1 once edited
  float time = 0.0f;   // seconds from the start of the envelope
};

class EnvelopeShape {
public:
  static constexpr const char* kDefaultText = "(0.1,1.0)S(0.4,0.8)(1.0,0.0)";
  static constexpr float kLastTime = 999.0f;  // latest time a segment may reach

  // Replaces the segments by those of the text; the segment at the former
  // current position stays current (none when the text has fewer).
  void Parse(const std::string& text);
  // "(time,level)" with six decimals, the sustain segment preceded by "S".
  std::string Print() const;
  // The table of n + 1 records the DSP module plays.
  std::vector<EnvelopeSegmentRecord> BuildRecords() const;

  int Count() const { return static_cast<int>(m_segs.size()); }
  const EnvelopeSegment& At(int i) const { return m_segs[static_cast<size_t>(i)]; }
  int Current() const { return m_current; }  // -1 for none
  int Sustain() const { return m_sustain; }  // -1 for none
  // False for a position outside the list (nothing changes).
  bool SetCurrent(int index);
  // Tab: the next segment, or the previous one with back.
  void StepCurrent(bool back);

  // Moves the current segment: level - dl (the last one stays at 0), within
  // -1..1; time + dt between its neighbours' times.
  void MoveCurrent(float dt, float dl);
  void SetCurrentLevel(float level);
  void SetCurrentRate(float rate);  // time after the previous segment
  float CurrentRate() const;
  bool DeleteCurrent();  // never the last segment
  bool InsertBeforeCurrent();
  void ToggleSustain();

  // The segment whose 7 x 7 box holds (x, y) in an area w x h, or -1.
  int HitTest(int x, int y, int w, int h, float span, float offset) const;

private:
  float PrevTime(int i) const { return i > 0 ? m_segs[size_t(i) - 1].time : 0.0f; }
  float PrevLevel(int i) const { return i > 0 ? m_segs[size_t(i) - 1].level : 0.0f; }
  std::vector<EnvelopeSegment> m_segs;
  int m_current = -1;
  int m_sustain = -1;
};

// The editor's view: span (seconds across the width) and offset. The span is
// held within kMinSpan..kMaxSpan so that zooming by idle calls ends and the
// tick loop always has a finite, positive pixel rate.
class EnvelopeView {
public:
  static constexpr float kMinSpan = 0.01f;
  static constexpr float kMaxSpan = 2000.0f;
  static constexpr float kZoom = 1.1f;

  float Span() const { return m_span; }
  float Offset() const { return m_offset; }
  void SetSpan(float span);
  void ZoomOut() { SetSpan(m_span * kZoom); }          // the minus glyph
  void ZoomIn() { SetSpan(m_span * (1.0f / kZoom)); }  // the plus glyph
  // Panning by dx pixels to the right; the time origin stays within 10
  // pixels of the left edge.
  void Pan(int dx, int w);
  void Scroll(float seconds) { m_offset -= seconds; }
  // The time five pixels stand for.
  float Step(int w) const { return m_span * 5.0f / float(Safe(w)); }
  // Sizes below 1 pixel (a 1 x 1 host may report 0) count as 1.
  static int Safe(int size) { return size < 1 ? 1 : size; }

  struct Tick {
    int x;
    int length;  // 4 every tenth tick, else 2
    bool label;
    float time;
  };
  // Time ticks of an area w wide: at most w + 1 of them, only the visible
  // ones. decimals is 2 when ticks are 0.01 s apart, else 1.
  std::vector<Tick> Ticks(int w, int& decimals) const;

private:
  float m_span = 3.0f;
  float m_offset = 0.0f;
};

class EnvelopeShapeList {
public:
  EnvelopeShapeList() = default;
  EnvelopeShapeList(const EnvelopeShapeList&) = delete;
  EnvelopeShapeList& operator=(const EnvelopeShapeList&) = delete;
  ~EnvelopeShapeList();

  // Appends a new newest block with the records (after pruning) and returns
  // it; the caller then posts the notification to the DSP modules.
  EnvelopeSegmentBlock* Post(std::vector<EnvelopeSegmentRecord> records);
  // Any thread: the block a DSP module should play (null before any Post).
  EnvelopeSegmentBlock* Newest() const { return m_newest.load(std::memory_order_acquire); }
  // The DSP modules are gone (engine stopped): posted references are dropped
  // so that the next Post may prune.
  void ForgetDsp();
  size_t Size() const { return m_entries.size(); }

private:
  struct Entry {
    std::unique_ptr<EnvelopeSegmentBlock> block;
    std::vector<EnvelopeSegmentRecord> records;
    bool posted = false;  // still holds its own reference
  };
  void DropTakenPostings();
  std::vector<Entry> m_entries;  // oldest first
  std::atomic<EnvelopeSegmentBlock*> m_newest{nullptr};
};

}  // namespace tw
