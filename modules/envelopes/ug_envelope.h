// Gate-driven segment envelopes.
//
// An envelope walks through a list of segments, each a move from the
// current level to a target level at a rate. While the gate is high the
// segments 0 .. end-1 run; the sustain segment holds at its end until the
// gate falls. When the gate falls (or the voice is stolen) the envelope
// goes on with the segment after the sustain segment, or jumps to the
// final segment (index = end), which runs after the gate and then holds.
// The output is level x "Overall Level". Levels are volts/10 (1.0 = 10 V).
//
// ug_envelope_base holds the gate handling, note-steal fast release and the
// segment kernels; ug_envelope adds per-segment rate and level inputs
// ("ADSR" ug_adsr, "8 Stage Env" ug_8_stage); ug_envelope_ms ("Multistage
// Env") takes its segments from a table that its document twin draws.
//
// Processing: the process function (ProcessSegments, or
// ProcessSegmentsGated while the gate input runs, which finds each gate
// edge at its exact sample) calls the current segment kernel until the
// piece is done. A kernel writes the output, advances the module clock by
// the samples it wrote and, at its segment's end, returns early after
// switching to the next segment's kernel. Static rates and overall levels
// are folded into one increment per segment; a rate that runs is evaluated
// per sample. A finished envelope writes its constant for one engine block
// and sleeps. Everything below runs on the audio thread, except ListPlugs
// and Open (graph build).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/ug_control.h"

class ug_envelope_base : public ug_control {
public:
  typedef void (ug_envelope_base::*segment_func_ptr)(int start, int count);
  static constexpr float kFastReleaseFactor = 0.06666667f;

  ug_envelope_base();

  void HandleEvent(ug_event* e) override;
  void Resume() override;
  void OnHostCutSettle() override { TakeLinearPending(); }
  int Open() override;

  virtual void SetupSegment() = 0;
  // Adds SegmentLinear's samples held back at a cut of the host's call.
  void TakeLinearPending();
  virtual void NextSegment();
  // NextSegment with the end test of the class (at or past the end, or at
  // the end record).
  void Advance(bool atEnd);

  void SetGate(float gate);
  void FastRelease();
  // Increment per sample of a rate input value x (volts/10): a full-scale
  // move lasts 2^((1200 * 10x - 8000) / 1200) seconds.
  float RateToIncrement(float x) const;

  void ProcessSegments(int start, int count);
  void ProcessSegmentsGated(int start, int count);

  // Segment kernels shared by every envelope.
  void SegmentIdle(int start, int count);
  void SegmentHoldConstant(int start, int count);
  void SegmentHoldScaled(int start, int count);
  void SegmentLinear(int start, int count);
  void SegmentLinearScaled(int start, int count);

  void SetSegmentFunction(segment_func_ptr f) { m_segment_func = f; }
  bool IsGateRunning() const;

  int16_t m_sustain_segment = 0;
  int16_t m_end_segment = 0;
  int16_t m_cur_segment = 7;
  int16_t m_segments_with_inputs = 8;
  int32_t m_samples_left = 0;
  int32_t m_linear_pending = 0;  // SegmentLinear's samples not yet added to the level
  float m_increment = 0.0f;      // 0: holding; 1.0 marks a moving segment until SetupSegment
  float m_level = 0.0f;
  float m_scaled_increment = 0.0f;
  float m_scaled_level = 0.0f;
  int32_t m_plug_out = -1;
  int32_t m_plug_gate = -1;
  int32_t m_plug_overall = -1;
  segment_func_ptr m_segment_func;
  bool m_last_gate = false;
  float m_overall = 0.0f;
  float m_target = 0.0f;
  bool m_released = true;
  bool m_fast_release = false;
  float* m_out = nullptr;
  float* m_overall_ptr = nullptr;
  float* m_gate_ptr = nullptr;

protected:
  std::unique_ptr<USampBlock> m_spare;  // output buffer when no plug gives one
  // Runs the kernels for count samples from start.
  void RunKernels(int start, int count);
  // Sets the samples left of a linear move from level to target; the
  // quotient is rounded to float first or kept in double.
  void SetLinearLength(bool floatQuotient);
  UPlug* PlugAt(int32_t index) const;
  state_type StateOf(int32_t plugIndex) const;
  // Sends the output state at the module's clock.
  void SendOutputState(state_type s);
};

class ug_envelope : public ug_envelope_base {
public:
  static constexpr int kSegments = 8;

  ug_envelope();
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void SetupSegment() override;

  void SegmentHoldFollowLevel(int start, int count);
  void SegmentRateFollow(int start, int count);
  void SegmentRateAndLevelFollow(int start, int count);

  float m_fixed_level[kSegments] = {};
  UPlug* m_rate_input[kSegments] = {};
  UPlug* m_level_input[kSegments] = {};

protected:
  // The current segment's rate and level inputs (no level input for the
  // final segment, which always goes to 0); null outside 0..7.
  UPlug* RateInput() const;
  UPlug* LevelInput() const;
  // Keeps the end index inside the segment arrays.
  void ClampSegmentIndices();
};

// "ADSR": attack to 10 V, decay to "Sustain", hold, release to 0.
class ug_adsr : public ug_envelope {
public:
  ug_adsr();
  ug_base* Create() override { return new ug_adsr; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
};

// "8 Stage Env": eight rate/level pairs, sustain and end chosen by lists.
class ug_8_stage : public ug_envelope {
public:
  static constexpr int16_t kNoSustain = 10;

  ug_base* Create() override { return new ug_8_stage; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
};

namespace tw {

// One segment of a "Multistage Env" table (12 bytes as the document keeps
// it): level in volts/10, rate in level change per second, and the kind.
struct EnvelopeSegmentRecord {
  enum : int32_t { PLAIN = 0, SUSTAIN = 1, END = 2 };
  float level;
  float rate;
  int32_t kind;
};
static_assert(sizeof(EnvelopeSegmentRecord) == 12, "segment records are 12 bytes");

// A segment table shared between the document twin and its DSP modules.
// The document makes a new block for every edit and keeps the newest at
// the head of its list; a DSP module adds 1 to the count of the block it
// uses and subtracts 1 when it takes a newer one; the document frees
// superseded blocks whose count has fallen to 0. The records end with one
// of kind END, followed by one more record.
struct EnvelopeSegmentBlock {
  std::atomic<int32_t> refcount{0};
  const EnvelopeSegmentRecord* records = nullptr;
  int32_t count = 0;  // records in the array
};

// What "Multistage Env" needs of its document twin (implemented by the
// document class of the type). Audio thread: must not block.
class IEnvelopeSegmentSource {
public:
  virtual ~IEnvelopeSegmentSource() = default;
  virtual EnvelopeSegmentBlock* CurrentSegmentBlock() = 0;
};

}  // namespace tw

// "Multistage Env".
class ug_envelope_ms : public ug_envelope_base {
public:
  static constexpr int kSegmentsChanged = 7;  // notification code of an edit

  ug_envelope_ms();
  ~ug_envelope_ms() override;
  ug_base* Create() override { return new ug_envelope_ms; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void HandleNotification(int code, int value) override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void SetupSegment() override;
  void NextSegment() override;

  void RefreshSegments();
  void OnSegmentsChanged();

  tw::EnvelopeSegmentBlock* m_block = nullptr;
  const tw::EnvelopeSegmentRecord* m_records = nullptr;
  int32_t m_record_count = 0;

private:
  const tw::EnvelopeSegmentRecord* CurrentRecord() const;
};
