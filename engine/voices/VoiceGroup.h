// Voice groups: the voice clones of one module in a polyphonic container
// computed side by side.
//
// A polyphonic container clones every polyphonic module once per voice.
// One voice's filter, say, is a chain of dependent operations from sample to
// sample that leaves most of the processor's arithmetic units idle; eight
// voices of the same module in the lanes of one vector fill them. A module
// type opts in by returning a VoiceGroupKernel from ug_base::GroupKernel;
// when the container opens its voices it gathers the original and its
// clones into one VoiceGroup (FormVoiceGroups). The document and the graph
// keep their per-voice clones: each clone keeps its plugs, its buffers, its
// events, its place in the active list and its sleeping and suspension; the
// group only changes who computes its samples.
//
// How a group runs: every member sits at the same sort order, so when the
// master's walk reaches the first member in a piece, every module feeding
// any member has finished that piece and no module reading a member has
// started it. That first member computes the piece for every member that
// is awake and at the piece's start (the lane mask; a sleeping or
// suspended clone is not in it, and a group whose members all sleep costs
// nothing because none is walked); the others, when the walk reaches them,
// find their piece done. The piece is split at every member's events: all
// lanes run to the earliest event of any member, that member handles its
// events at their exact sample, and so on, so every voice stays
// sample-exact. Within a stretch the lanes are sorted by the form of their
// current process function: lanes in a form the kernel offers run
// together, others run their own process function.
//
// Bit-exactness: the kernel does every lane's arithmetic in the scalar
// kernel's order, so each lane's output is the same bits as the clone's
// own process function gives. A process function whose end does something
// (a state flushed at the end of a call, say) does it only for the lanes
// whose own call would have ended there (`ends`).
//
// A kernel's forms must not queue events for their own module while they
// run (they may for others), and any process function of a module type
// that opts in must give the same result when its stretch is cut in two.
//
// Real time: groups are formed and their lane arrays sized while the
// engine is stopped (build thread); running allocates nothing and takes no
// lock. The instruction set of a kernel (AVX2 where the processor has it,
// SSE2 otherwise) is chosen once, at the first use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ug_base;
class TwAudioMaster;

class VoiceGroupKernel {
public:
  virtual ~VoiceGroupKernel() = default;
  // The number of forms (0 .. FormCount()-1) the kernel runs side by side.
  virtual int FormCount() const = 0;
  // The form of the member's current process function, or -1 when the
  // kernel does not run it (the member then runs its own function).
  virtual int FormOf(const ug_base* member) const = 0;
  // Runs `count` members, all in `form`, over the samples pos .. pos+n-1
  // of their buffers. ends[i]: the stretch of lanes[i] ends here (the
  // member's own call would have ended at this sample). Audio thread.
  virtual void Run(int form, ug_base* const* lanes, const bool* ends, int count, int pos, int n) const = 0;
};

class VoiceGroup {
public:
  // members: the original and its clones (at least two). Build thread.
  explicit VoiceGroup(const VoiceGroupKernel* kernel, std::vector<ug_base*> members);
  ~VoiceGroup();
  VoiceGroup(const VoiceGroup&) = delete;
  VoiceGroup& operator=(const VoiceGroup&) = delete;

  // Called by a member's Process for a piece of n samples. Audio thread.
  void Process(ug_base* caller, int n);

  int MemberCount() const { return static_cast<int>(m_members.size()); }
  ug_base* Member(int i) const { return m_members[static_cast<size_t>(i)]; }
  const VoiceGroupKernel* Kernel() const { return m_kernel; }
  // Pieces the group computed together and member-pieces it covered: a
  // measure (and a check in tests) that the group does run.
  uint64_t PiecesRun() const { return m_pieces; }
  uint64_t LanePiecesRun() const { return m_lane_pieces; }

  // Whether containers form groups when they open (the switch that turns
  // them off; on unless turned off). Process-wide; read at build time.
  static void SetEnabled(bool on);
  static bool Enabled();
  // Whether kernels may use AVX2 where the processor has it (on unless
  // turned off; tests run the baseline instructions on any processor).
  static void SetAvx2Allowed(bool on);
  static bool UseAvx2();

private:
  void RunStretch(int pos, int n);

  const VoiceGroupKernel* m_kernel;
  std::vector<ug_base*> m_members;
  // Per piece: the lanes taking part, and per stretch the lanes sorted by
  // form. Sized at build.
  std::vector<ug_base*> m_lanes;
  std::vector<uint8_t> m_done;  // by member index: covered in the piece that started at m_piece_start
  std::vector<ug_base*> m_form_lanes;
  std::unique_ptr<bool[]> m_lane_ends;  // by lane: the stretch ends this lane's own call
  std::unique_ptr<bool[]> m_form_ends;  // the same, in m_form_lanes' order
  int m_lane_count = 0;
  uint32_t m_piece_start = 0;
  bool m_ran = false;
  uint64_t m_pieces = 0;
  uint64_t m_lane_pieces = 0;
};

// Forms the groups of a container's voices: for every module of voice 0
// that has clones and offers a kernel, one group of it and its clones.
// Members of earlier groups are released first. Build thread.
void FormVoiceGroups(const std::vector<ug_base*>& voice0, std::vector<std::unique_ptr<VoiceGroup>>& groups);
void ReleaseVoiceGroups(std::vector<std::unique_ptr<VoiceGroup>>& groups);
