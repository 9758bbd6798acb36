/*
 * Plays envelopes as chains of segments and writes level times "Overall Level" to the output. The
 * process function (ProcessSegments, or ProcessSegmentsGated while the gate is running) lets
 * RunKernels call the kernel in m_segment_func until m_clock reaches the end of the call. A kernel
 * that has finished its segment calls NextSegment; Advance then picks the segment to play and
 * SetupSegment its target, increment and kernel. These steps share m_increment: 0 means hold,
 * non-zero means move. Gate edges enter through SetGate, stolen notes through FastRelease. ug_adsr
 * and ug_8_stage take their segments from plugs, ug_envelope_ms from a record table.
 */
#include "modules/envelopes/ug_envelope.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/graph/DocumentLink.h"
#include "engine/graph/HostCut.h"
#include "engine/voices/Voice.h"
#include "engine/modules/ug_notesource.h"
#include "modules/envelopes/ModuleSamples.h"

namespace {

const char* const kGateHelp = "Triggers the Attack phase when greater then 0 V ";
const char* const kOverallHelp = "Controls the overall output level.  Handy for adding Velocity sensitivity";

// A kernel that ends a segment may process no sample; a chain of such
// segments is finite, but a corrupt setting must never hang the audio
// thread.
constexpr int kMaxEmptyKernelCalls = 4096;

// Binds no variable, so ug_adsr and ug_8_stage reach these inputs through the plugs themselves, by
// name or by position in the list.
InterfaceObject AudioIn(const char* name, const char* def, const char* help) {
  return InterfaceObject::Var(nullptr, DR_IN, DT_AUDIO, name, def, "", IO_PLAIN, help);
}

}  // namespace

// --- ug_envelope_base ---

ug_envelope_base::ug_envelope_base() : m_segment_func(static_cast<segment_func_ptr>(&ug_envelope_base::SegmentIdle)) {
  SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegments);
}

UPlug* ug_envelope_base::PlugAt(int32_t index) const { return tw::PlugOrNull(this, index); }

// A missing plug reads as ST_STOP, so it never counts as running and the constant paths are chosen
// for it.
state_type ug_envelope_base::StateOf(int32_t plugIndex) const {
  UPlug* p = PlugAt(plugIndex);
  return p ? p->m_state : ST_STOP;
}

bool ug_envelope_base::IsGateRunning() const { return StateOf(m_plug_gate) == ST_RUN; }

void ug_envelope_base::SendOutputState(state_type s) {
  if (UPlug* out = PlugAt(m_plug_out)) out->TransmitState(m_clock, s);
}

void ug_envelope_base::HandleEvent(ug_event* e) {
  if (e->eventType == UET_NOTE_STEAL)
    FastRelease();
  else
    ug_control::HandleEvent(e);
}

void ug_envelope_base::Resume() {
  ug_base::Resume();
  m_level = 0.0f;
  // Samples still pending from before would otherwise be added to the fresh level 0. With
  // increment 0 SetupSegment then chooses a hold.
  m_linear_pending = 0;
  m_increment = 0.0f;
  m_cur_segment = m_end_segment;
  Wake();
  SetupSegment();
}

// Looks up the shared plugs by name; a missing one gets index -1, which PlugAt turns into null.
// The buffers must be bound before SetupSegment, which samples "Overall Level". SetupSegment also
// reads the rate and level inputs of a derived class, so those have to be filled in before this is
// called.
int ug_envelope_base::Open() {
  ug_control::Open();
  if (Voice* v = GetVoice())
    if (v->m_note_source) v->m_note_source->AddEnvelope(this);
  m_cur_segment = m_end_segment;
  m_increment = 0.0f;
  auto find = [this](const char* name) {
    UPlug* p = GetPlugByName(name);
    return p ? tw::PlugIndexOf(this, p) : -1;
  };
  m_plug_out = find("Signal Out");
  m_plug_gate = find("Gate");
  m_plug_overall = find("Overall Level");
  UPlug* out = PlugAt(m_plug_out);
  m_out = out ? out->GetSamplePtr() : nullptr;
  tw::BindMissingOutput(this, m_spare, m_out);
  m_gate_ptr = tw::PlugBuffer(this, PlugAt(m_plug_gate));
  m_overall_ptr = tw::PlugBuffer(this, PlugAt(m_plug_overall));
  ResetHoldCount();
  SetupSegment();
  return 0;
}

// The increment per sample for a move of 1.0. The time is 2^(10x - 6.67) seconds, so 0.1 more in x
// doubles it: 0 gives about 0.01 s, 0.5 about 0.31 s and 1 about 10 s. A move of half the range
// takes half that time.
float ug_envelope_base::RateToIncrement(float x) const {
  const float seconds = std::exp2((x * 10.0f * 12000.0f * 0.1f - 8000.0f) * (1.0f / 1200.0f));
  return 1.0f / (seconds * EngineSampleRate());
}

// While SegmentLinear has samples pending, m_level lags behind the output. They must be settled
// with the old increment before m_increment changes or a new segment starts from m_level.
void ug_envelope_base::TakeLinearPending() {
  if (m_linear_pending == 0) return;
  m_level += m_increment * static_cast<float>(m_linear_pending);
  m_linear_pending = 0;
}

void ug_envelope_base::NextSegment() { Advance(m_cur_segment >= m_end_segment); }

// The step both NextSegment versions share. In the sustain segment a high gate stops the advance
// and leaves the increment at 0, which SetupSegment takes as a hold; a fast release goes on
// regardless. The gate is sampled at the module's clock, so callers must bring the clock to the
// right sample first.
void ug_envelope_base::Advance(bool atEnd) {
  TakeLinearPending();  // a gate edge right at a cut of the host's call
  m_increment = 0.0f;
  if (!atEnd) {
    bool advance = true;
    if (m_cur_segment == m_sustain_segment) {
      const float gate = m_gate_ptr ? tw::SampleAt(this, m_gate_ptr) : 0.0f;
      advance = gate <= 0.0f || m_fast_release;
    }
    if (advance) {
      ++m_cur_segment;
      // Only a mark that the new segment moves. SetupSegment replaces it by the real slope, except
      // for the kernels that follow a running rate or level and work out their own step per
      // sample.
      m_increment = 1.0f;
    }
  } else {
    m_fast_release = false;
  }
  if (!IsGateRunning()) SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegments);
  SetupSegment();
}

// Acts only when the gate changes side; exactly 0 counts as low. FastRelease sets m_released but
// leaves m_last_gate as it is, so after it a gate that stayed high must fall and rise again before
// segment 0 starts.
void ug_envelope_base::SetGate(float gate) {
  TakeLinearPending();
  const bool high = gate > 0.0f;
  if (high == m_last_gate) return;
  m_last_gate = high;
  if (high) {
    if (!m_released) return;
    m_fast_release = false;
    m_released = false;
    m_cur_segment = -1;  // segment 0 starts from the present level
    NextSegment();
  } else {
    if (m_released) return;
    m_released = true;
    // From the sustain segment a release plays on with the one after it; from elsewhere it jumps
    // to the end segment. With sustain 2 and end 4, a gate falling in segment 2 plays 3 and then
    // 4, while one falling in segment 0 sets 3 here and NextSegment makes it 4. A sustain index at
    // or past the end counts as none.
    if (!(m_cur_segment == m_sustain_segment && m_sustain_segment < m_end_segment))
      m_cur_segment = static_cast<int16_t>(m_end_segment - 1);
    NextSegment();
  }
}

void ug_envelope_base::FastRelease() {
  TakeLinearPending();
  m_released = true;
  if (m_cur_segment < m_end_segment || m_level != 0.0f) {
    // NextSegment steps from here into the end segment. The flag must be set before it, because
    // end - 1 may be the sustain segment, where a high gate would otherwise hold the envelope.
    m_cur_segment = static_cast<int16_t>(m_end_segment - 1);
    m_fast_release = true;
    NextSegment();
  }
}

// Turns the distance to the target into a sample count. The increment takes the sign of the
// distance, so the quotient is not negative. It is truncated and the kernel puts the last sample
// on the target: from 0.7 to 0 with increment 0.25 the quotient is 2.8, so there are 2 samples,
// 0.45 and 0. A zero distance or zero increment still gives one sample.
void ug_envelope_base::SetLinearLength(bool floatQuotient) {
  const float distance = m_target - m_level;
  m_increment = std::copysign(m_increment, distance);
  double q;
  if (floatQuotient) {
    const float qf = distance / m_increment;
    q = std::isfinite(qf) ? std::trunc(static_cast<double>(qf)) : 0.0;
  } else {
    const double qd = static_cast<double>(distance) / static_cast<double>(m_increment);
    q = std::isfinite(qd) ? std::trunc(qd) : 1.0;
  }
  // A very slow rate cannot overflow the count.
  m_samples_left = static_cast<int32_t>(std::clamp(q, 1.0, static_cast<double>(INT32_MAX)));
  // Sampled once for the whole ramp: SegmentLinear steps the product of level and overall level,
  // so a later change of the overall level only counts after another SetupSegment.
  m_overall = tw::SampleAt(this, m_overall_ptr);
  m_scaled_increment = m_overall * m_increment;
  m_scaled_level = m_overall * m_level;
}

void ug_envelope_base::ProcessSegments(int start, int count) { RunKernels(start, count); }

// A kernel may finish fewer samples than asked, or none after a change of segment, but must move
// m_clock by exactly the number it finished. The unsigned difference and the test for inequality
// stay right when the clock wraps, as long as no kernel goes past count.
void ug_envelope_base::RunKernels(int start, int count) {
  const uint32_t end = m_clock + static_cast<uint32_t>(count);
  int pos = start;
  int empty = 0;
  while (m_clock != end) {
    const uint32_t before = m_clock;
    (this->*m_segment_func)(pos, static_cast<int>(end - m_clock));
    const int done = static_cast<int>(m_clock - before);
    pos += done;
    // Counts the empty calls of the whole run, not only those in a row. The hold kernel set here
    // uses up its full count, so the loop is sure to end.
    if (done == 0 && ++empty > kMaxEmptyKernelCalls) {
      m_increment = 0.0f;
      m_segment_func = static_cast<segment_func_ptr>(&ug_envelope_base::SegmentHoldScaled);
      empty = 0;
    }
  }
}

// Splits the call at gate edges, k being the run of samples on the same side as m_last_gate. If
// the gate is low for 10 samples and then high, RunKernels renders 10 and SetGate acts at sample
// 10. SetGate flips m_last_gate, so the next scan moves on by at least one sample.
void ug_envelope_base::ProcessSegmentsGated(int start, int count) {
  const uint32_t end = m_clock + static_cast<uint32_t>(count);
  int pos = start;
  while (m_clock != end) {
    const int remain = static_cast<int>(end - m_clock);
    const float* g = m_gate_ptr + pos;
    int k = 0;
    while (k < remain && (g[k] > 0.0f) == m_last_gate) ++k;
    if (k > 0) {
      RunKernels(pos, k);
      pos += k;
    }
    if (k < remain) SetGate(m_gate_ptr[pos]);  // the clock stands at the edge's sample
  }
}

// Used once SegmentHoldConstant has filled the buffer: nothing needs writing, but the clock must
// move or RunKernels would see no progress.
void ug_envelope_base::SegmentIdle(int /*start*/, int count) { m_clock += static_cast<uint32_t>(count); }

void ug_envelope_base::SegmentHoldConstant(int start, int count) {
  std::fill(m_out + start, m_out + start + count, m_overall * m_level);
  m_clock += static_cast<uint32_t>(count);
  m_hold_count -= count;
  // With a running gate the module must not sleep, as ProcessSegmentsGated has to go on looking
  // for the next edge.
  if (m_hold_count <= 0) {
    // Every buffer position holds the value now.
    if (!IsGateRunning()) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
    m_segment_func = static_cast<segment_func_ptr>(&ug_envelope_base::SegmentIdle);
  }
}

void ug_envelope_base::SegmentHoldScaled(int start, int count) {
  const float level = m_level;
  for (int i = start; i < start + count; ++i) m_out[i] = level * m_overall_ptr[i];
  m_clock += static_cast<uint32_t>(count);
}

// The call that uses up m_samples_left does not change the segment itself. The next call finds
// none left, runs NextSegment and returns without moving the clock, so RunKernels starts the new
// kernel at that same sample.
void ug_envelope_base::SegmentLinear(int start, int count) {
  if (m_samples_left <= 0) {
    NextSegment();
    return;
  }
  const int todo = std::min(count, m_samples_left);
  float* out = m_out + start;
  float s = m_scaled_level;
  const float inc = m_scaled_increment;
  for (int i = 0; i < todo; ++i) {
    s += inc;
    out[i] = s;
  }
  m_scaled_level = s;
  m_samples_left -= todo;
  // The level moves once per call; a call that only the host's call cut
  // leaves its samples to the call that goes on from it.
  m_linear_pending += todo;
  if (!tw::EndsAtHostCut(*this, GetBlockPosition() + todo) || m_samples_left == 0) TakeLinearPending();
  if (m_samples_left == 0) {
    m_level = m_target;
    out[todo - 1] = m_scaled_level = m_target * m_overall;
  }
  m_clock += static_cast<uint32_t>(todo);
}

// Reads the overall level at every sample, so it steps the unscaled level and keeps m_level up to
// date without pending samples.
void ug_envelope_base::SegmentLinearScaled(int start, int count) {
  if (m_samples_left <= 0) {
    NextSegment();
    return;
  }
  const int todo = std::min(count, m_samples_left);
  float* out = m_out + start;
  const float* ov = m_overall_ptr + start;
  float level = m_level;
  const float inc = m_increment;
  for (int i = 0; i < todo; ++i) {
    level += inc;
    out[i] = level * ov[i];
  }
  m_level = level;
  m_samples_left -= todo;
  if (m_samples_left == 0) {
    m_level = m_target;
    out[todo - 1] = m_target * ov[todo - 1];
  }
  m_clock += static_cast<uint32_t>(todo);
}

// --- ug_envelope ---

ug_envelope::ug_envelope() {
  m_segment_func = static_cast<segment_func_ptr>(&ug_envelope_base::SegmentIdle);
  m_ignore_program_change = true;
}

// Keeps both indices within the input arrays; -1 is allowed as the place before segment 0. The
// sustain index is left alone: "None" is 10, beyond the "End Seg" range of 0 to 7, so that no
// segment matches it.
void ug_envelope::ClampSegmentIndices() {
  m_end_segment = std::clamp<int16_t>(m_end_segment, 0, kSegments - 1);
  m_cur_segment = std::clamp<int16_t>(m_cur_segment, -1, kSegments - 1);
}

UPlug* ug_envelope::RateInput() const {
  return m_cur_segment >= 0 && m_cur_segment < kSegments ? m_rate_input[m_cur_segment] : nullptr;
}

UPlug* ug_envelope::LevelInput() const {
  if (m_cur_segment >= m_end_segment) return nullptr;  // the final segment always goes to 0
  return m_cur_segment >= 0 && m_cur_segment < kSegments ? m_level_input[m_cur_segment] : nullptr;
}

// Also called in the middle of a segment when an input changes; a ramp is then worked out afresh
// from the present m_level. Static inputs are sampled once here, running ones select a kernel that
// reads their buffer at every sample.
void ug_envelope::SetupSegment() {
  ClampSegmentIndices();
  UPlug* level = LevelInput();
  UPlug* rate = RateInput();
  if (m_cur_segment >= m_end_segment)
    m_target = 0.0f;
  else if (level)
    m_target = tw::SampleAt(this, tw::PlugBuffer(this, level));
  else
    m_target = m_cur_segment >= 0 ? m_fixed_level[m_cur_segment] : 0.0f;

  if (IsGateRunning())
    SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegmentsGated);
  else
    SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegments);

  const bool levelRunning = level && level->m_state == ST_RUN;
  const bool overallRunning = StateOf(m_plug_overall) == ST_RUN;
  state_type out = ST_RUN;
  if (m_increment == 0.0f) {
    if (levelRunning) {
      m_segment_func = static_cast<segment_func_ptr>(&ug_envelope::SegmentHoldFollowLevel);
    } else if (overallRunning && m_cur_segment == m_sustain_segment) {
      m_segment_func = static_cast<segment_func_ptr>(&ug_envelope_base::SegmentHoldScaled);
    } else {
      m_overall = tw::SampleAt(this, m_overall_ptr);
      // A hold on constant inputs takes the target over at once, without a glide. In the end
      // segment the target is 0.
      m_level = m_target;
      m_segment_func = static_cast<segment_func_ptr>(&ug_envelope_base::SegmentHoldConstant);
      ResetHoldCount();
      out = ST_STATIC;
    }
  } else {
    const segment_func_ptr linear = overallRunning
                                        ? static_cast<segment_func_ptr>(&ug_envelope_base::SegmentLinearScaled)
                                        : static_cast<segment_func_ptr>(&ug_envelope_base::SegmentLinear);
    // Tested first, so that no rate or level input can stretch a fast release. The increment is
    // proportional to the level, so the level cancels out of the quotient and the ramp takes about
    // the same time from any height.
    if (m_fast_release) {
      m_target = 0.0f;
      m_increment = m_level * kFastReleaseFactor;
      m_segment_func = linear;
      SetLinearLength(true);
    } else if (levelRunning) {
      m_segment_func = static_cast<segment_func_ptr>(&ug_envelope::SegmentRateAndLevelFollow);
    } else if (rate && rate->m_state == ST_RUN) {
      m_segment_func = static_cast<segment_func_ptr>(&ug_envelope::SegmentRateFollow);
    } else {
      m_increment = RateToIncrement(rate ? tw::SampleAt(this, tw::PlugBuffer(this, rate)) : 0.0f);
      m_segment_func = linear;
      SetLinearLength(true);
    }
  }
  SendOutputState(out);
}

// A running gate only changes the process function, since its edges are found sample by sample. A
// gate that settles is read once. If that was no edge, SetGate returned early and the gated
// function is still set, so SetupSegment has to replace it.
void ug_envelope::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  UPlug* p = c->destination;
  if (p == PlugAt(m_plug_gate)) {
    if (s == ST_RUN) {
      SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegmentsGated);
      return;
    }
    SetGate(tw::SampleAt(this, m_gate_ptr));
    if (GetProcessFunction() == static_cast<process_func_ptr>(&ug_envelope_base::ProcessSegmentsGated)) SetupSegment();
    return;
  }
  // An envelope resting at its end puts out 0 whatever its inputs do, so it is not set up again.
  if (m_increment == 0.0f && m_cur_segment >= m_end_segment) return;
  if (p == PlugAt(m_plug_overall) || p == RateInput() || p == LevelInput()) SetupSegment();
}

void ug_envelope::SegmentHoldFollowLevel(int start, int count) {
  const float* lv = tw::PlugBuffer(this, LevelInput());
  for (int i = start; i < start + count; ++i) m_out[i] = lv[i] * m_overall_ptr[i];
  // The next ramp starts from the last level followed. This needs count to be at least 1, which
  // RunKernels ensures.
  m_level = lv[start + count - 1];
  m_clock += static_cast<uint32_t>(count);
}

void ug_envelope::SegmentRateFollow(int start, int count) {
  const float* rate = tw::PlugBuffer(this, RateInput());
  const float target = m_target;
  const bool up = target > m_level;
  float level = m_level;
  for (int i = start; i < start + count; ++i) {
    const float inc = RateToIncrement(rate[i]);
    level = up ? level + inc : level - inc;
    if (up ? level >= target : level <= target) {
      m_level = target;
      m_out[i] = target * m_overall_ptr[i];
      // The clock must move before NextSegment, which samples the gate and the inputs at the
      // clock. If the target is reached at the 11th sample, the clock moves by 10 and the next
      // kernel writes that sample again; if at the first, the call counts as empty.
      m_clock += static_cast<uint32_t>(i - start);  // the next segment recomputes this sample
      NextSegment();
      return;
    }
    m_out[i] = level * m_overall_ptr[i];
  }
  m_level = level;
  m_clock += static_cast<uint32_t>(count);
}

// The target is read anew at each sample, so the direction can turn within the segment. It ends
// when a step reaches or passes that sample's target. A level already equal to it takes the
// downward branch and ends at once.
void ug_envelope::SegmentRateAndLevelFollow(int start, int count) {
  const float* rate = tw::PlugBuffer(this, RateInput());
  const float* targets = tw::PlugBuffer(this, LevelInput());
  float level = m_level;
  for (int i = start; i < start + count; ++i) {
    const float target = targets[i];
    const float inc = RateToIncrement(rate[i]);
    const bool up = target > level;
    level = up ? level + inc : level - inc;
    if (up ? level >= target : level <= target) {
      m_level = m_target = target;
      m_out[i] = target * m_overall_ptr[i];
      m_clock += static_cast<uint32_t>(i - start);
      NextSegment();
      return;
    }
    m_out[i] = level * m_overall_ptr[i];
  }
  m_level = level;
  m_clock += static_cast<uint32_t>(count);
}

// --- ug_adsr ---

ug_adsr::ug_adsr() {
  // Segment 0 has no level plug and rises to this fixed 1.0; segment 1 goes to "Sustain" and holds
  // there while the gate is high; segment 2 falls to 0.
  m_fixed_level[0] = 1.0f;
  m_fixed_level[2] = 0.0f;
  m_sustain_segment = 1;
  m_end_segment = 2;
  m_segments_with_inputs = 3;
}

void ug_adsr::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(AudioIn("Gate", "1", kGateHelp));
  list.push_back(AudioIn("Attack", "0", "Controls the rate of the attack, 0 V is quickest, 10 V slowest"));
  list.push_back(AudioIn("Decay", "5", "The Decay rate"));
  list.push_back(AudioIn("Sustain", "7", "The 'hold' level, while the gate is high (key is down)"));
  list.push_back(AudioIn("Release", "4", "The Release rate"));
  list.push_back(AudioIn("Overall Level", "10", kOverallHelp));
  list.push_back(InterfaceObject::Var(nullptr, DR_OUT, DT_AUDIO, "Signal Out", "0"));
}

int ug_adsr::Open() {
  // The numbers are positions in ListPlugs, so a plug inserted there shifts them. They are set
  // before the base Open, whose SetupSegment uses them.
  m_rate_input[0] = PlugAt(1);
  m_level_input[0] = nullptr;
  m_rate_input[1] = PlugAt(2);
  m_level_input[1] = PlugAt(3);
  m_rate_input[2] = PlugAt(4);
  m_level_input[2] = nullptr;
  return ug_envelope_base::Open();
}

// --- ug_8_stage ---

void ug_8_stage::ListPlugs(std::vector<InterfaceObject>& list) {
  static const char* const kDefaults[kSegments][2] = {{"2", "10"}, {"5", "6"}, {"6", "8"}, {"3", "2"},
                                                      {"6", "0"},  {"6", "0"}, {"6", "0"}, {"6", "0"}};
  list.push_back(AudioIn("Gate", "1", kGateHelp));
  for (int i = 0; i < kSegments; ++i) {
    const std::string n = std::to_string(i);
    list.push_back(AudioIn(("Rate " + n).c_str(), kDefaults[i][0], "Segment rate ( 0 - fastest, 10 - slowest )"));
    list.push_back(AudioIn(("Level " + n).c_str(), kDefaults[i][1], "End level    (0 - 10V)"));
  }
  list.push_back(AudioIn("Overall Level", "10", kOverallHelp));
  list.push_back(InterfaceObject::Var(nullptr, DR_OUT, DT_AUDIO, "Signal Out", "0"));
  list.push_back(InterfaceObject::Var(&m_sustain_segment, DR_IN, DT_LIST, "Sus Seg", "2", "None=10,0=0,1,2,3,4,5,6,7",
                                      0, "Which segment to 'hold' at until key is released"));
  list.push_back(InterfaceObject::Var(&m_end_segment, DR_IN, DT_LIST, "End Seg", "4", "range 0,7", 0,
                                      "Which segment to stop at, subsequent segments are ignored."));
}

int ug_8_stage::Open() {
  m_segments_with_inputs = kSegments;
  for (int i = 0; i < kSegments; ++i) {
    // "Gate" is plug 0, so the pairs start at 1: "Rate 3" is plug 7 and "Level 3" plug 8.
    m_rate_input[i] = PlugAt(2 * i + 1);
    m_level_input[i] = PlugAt(2 * i + 2);
  }
  return ug_envelope_base::Open();
}

void ug_8_stage::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  ClampSegmentIndices();  // "Sus Seg" and "End Seg" write their variables directly
  ug_envelope::OnPlugStateChange(time, c, s);
}

// --- ug_envelope_ms ---

namespace {
// The table used until the document gives one: idle at 0.
const tw::EnvelopeSegmentRecord kIdleTable[2] = {{0.0f, 10.0f, tw::EnvelopeSegmentRecord::END},
                                                 {0.0f, 0.0f, tw::EnvelopeSegmentRecord::END}};
}  // namespace

ug_envelope_ms::ug_envelope_ms() {
  m_segment_func = static_cast<segment_func_ptr>(&ug_envelope_base::SegmentHoldConstant);
}

ug_envelope_ms::~ug_envelope_ms() {
  // Gives back the reference RefreshSegments took. The idle table has no block, so m_block may be
  // null.
  if (m_block) m_block->refcount.fetch_sub(1);
}

void ug_envelope_ms::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_gate_ptr, DR_IN, "Gate", "1", IO_PLAIN, kGateHelp));
  list.push_back(InterfaceObject::Audio(&m_overall_ptr, DR_IN, "Overall Level", "10", IO_PLAIN, kOverallHelp));
  list.push_back(InterfaceObject::Audio(&m_out, DR_OUT, "Signal Out", "0"));
  list.push_back(InterfaceObject::Var(&m_ignore_program_change, DR_PARAMETER, DT_BOOL, "Ignore Program Change", "0", "",
                                      0,
                                      "Prevents this control responding to patch changes from 'Patch Select' module"));
}

int ug_envelope_ms::Open() {
  // A voice clone runs just after the voice-0 instance.
  if (GetOriginal() != this) --m_sort_order;
  ug_envelope_base::Open();
  m_increment = 0.0f;
  // The base Open placed the index before the table was known, so the table is read here and the
  // index set again.
  RefreshSegments();
  m_cur_segment = static_cast<int16_t>(m_end_segment + 1);  // idle past the end record
  SetupSegment();
  return 0;
}

void ug_envelope_ms::RefreshSegments() {
  tw::EnvelopeSegmentBlock* block = nullptr;
  if (auto* source = dynamic_cast<tw::IEnvelopeSegmentSource*>(m_document)) block = source->CurrentSegmentBlock();
  // The records up to the first end record; a table without one is refused.
  int end = -1;
  int sustain = -1;
  if (block && block->records) {
    // The limit keeps the end index and the one after it within int16_t, the type of the segment
    // indices.
    const int n = std::min<int32_t>(block->count, INT16_MAX - 1);
    for (int i = 0; i < n; ++i) {
      const int32_t kind = block->records[i].kind;
      if (kind == tw::EnvelopeSegmentRecord::END) {
        end = i;
        break;
      }
      // If several records before the end are marked, the last one wins.
      if (kind == tw::EnvelopeSegmentRecord::SUSTAIN) sustain = i;
    }
  }
  if (end < 0) {
    if (m_records) return;  // keep the table in use
    m_records = kIdleTable;
    m_record_count = 2;
    end = 0;
  } else {
    // The new block is counted before the old one is let go, so taking the same block again never
    // drops this module's share in between. m_records points into the block and is not a copy, so
    // the reference must last as long as the pointer.
    block->refcount.fetch_add(1);
    if (m_block) m_block->refcount.fetch_sub(1);
    m_block = block;
    m_records = block->records;
    m_record_count = block->count;
  }
  m_end_segment = static_cast<int16_t>(end);
  // Without a sustain record the end index stands in. Advance then finds the end before it tests
  // for sustain, so nothing is held, and a falling gate jumps to the end segment.
  m_sustain_segment = static_cast<int16_t>(sustain < 0 ? end : sustain);
  m_segments_with_inputs = static_cast<int16_t>(end + 1);
}

const tw::EnvelopeSegmentRecord* ug_envelope_ms::CurrentRecord() const {
  return m_records && m_cur_segment >= 0 && m_cur_segment < m_record_count ? &m_records[m_cur_segment] : nullptr;
}

void ug_envelope_ms::HandleNotification(int code, int value) {
  if (code == kSegmentsChanged) {
    Wake();
    OnSegmentsChanged();
  } else {
    ug_control::HandleNotification(code, value);
  }
}

void ug_envelope_ms::OnSegmentsChanged() {
  RefreshSegments();
  // A shorter table may have left the index past its end. This also pulls an idle envelope back
  // from one past the end to the end record.
  m_cur_segment = std::min(m_cur_segment, m_end_segment);
  const tw::EnvelopeSegmentRecord* r = CurrentRecord();
  if (r && m_cur_segment == m_sustain_segment && r->level != m_target) {
    // The held level glides to the new sustain level at the record's rate.
    m_increment = 1.0f;
    if (IsGateRunning())
      SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegmentsGated);
    else
      SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegments);
  }
  if (m_cur_segment < m_end_segment || m_level != 0.0f) SetupSegment();
}

void ug_envelope_ms::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  if (c->destination == PlugAt(m_plug_gate)) {
    if (s == ST_RUN) {
      SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegmentsGated);
    } else {
      SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegments);
      SetGate(tw::SampleAt(this, m_gate_ptr));
    }
  }
  // Runs for a change on any plug, so a ramp under way gets its slope and length again from the
  // present level.
  SetupSegment();
}

void ug_envelope_ms::NextSegment() { Advance(m_cur_segment == m_end_segment); }

void ug_envelope_ms::SetupSegment() {
  // The process function follows the gate here too, so a sleeping envelope
  // woken by its "Overall Level" writes its output again.
  if (IsGateRunning())
    SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegmentsGated);
  else
    SET_PROCESS_FUNC(&ug_envelope_base::ProcessSegments);
  const bool overallRunning = StateOf(m_plug_overall) == ST_RUN;
  const tw::EnvelopeSegmentRecord* r = CurrentRecord();
  // Past the table there is nothing to move to, so the move becomes a hold; without this the ramp
  // branch would read a null record. A fast release needs no record and goes on.
  if (m_increment != 0.0f && !r && !m_fast_release) m_increment = 0.0f;
  state_type out = ST_RUN;
  if (m_increment == 0.0f) {
    if (overallRunning) {
      m_segment_func = static_cast<segment_func_ptr>(&ug_envelope_base::SegmentHoldScaled);
    } else {
      // A new constant is announced as a static change, whatever the
      // output announced before.
      m_overall = tw::SampleAt(this, m_overall_ptr);
      m_segment_func = static_cast<segment_func_ptr>(&ug_envelope_base::SegmentHoldConstant);
      ResetHoldCount();
      out = ST_STATIC;
    }
  } else {
    m_segment_func = overallRunning ? static_cast<segment_func_ptr>(&ug_envelope_base::SegmentLinearScaled)
                                    : static_cast<segment_func_ptr>(&ug_envelope_base::SegmentLinear);
    if (m_fast_release) {
      m_target = 0.0f;
      m_increment = m_level * kFastReleaseFactor;
    } else {
      // Drawn tables are the document's: values that are not numbers count as 0.
      m_target = std::isfinite(r->level) ? r->level : 0.0f;
      const float rate = std::isfinite(r->rate) ? r->rate : 0.0f;
      // Record rates are level per second: a rate of 10 covers 0 to 1 in 0.1 s. The sign does not
      // matter, as SetLinearLength sets it from the direction. A rate of 0 reaches the target in
      // one sample.
      m_increment = rate / EngineSampleRate();
    }
    SetLinearLength(false);
  }
  SendOutputState(out);
}
