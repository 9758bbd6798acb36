// ug_wave_in: "Audio In" and "Wave Player", the modules that play a WAVE file.
//
// The file is found through the application's data-file lookup (the disk
// first, then the files embedded in the project). Its "fmt ", "data" and
// "smpl" chunks are located by ReadWaveChunks; the data chunk is read into
// memory when the file is loaded, so the audio thread never touches the
// disk. Playback streams from that copy through a 4096-float buffer that is
// refilled in place, with 8 frames of history carried over so the 8-tap
// interpolation filter works across refills.
//
// A rising edge of "Gate" starts playback from the first frame; "Pitch
// Shift" sets the speed at 1 V per octave, 5 V playing the file at its own
// pitch (the step is frames per output sample in 8.24 fixed point). While
// the gate is held, the file's first sampler loop repeats. The output is the
// interpolated sample at half gain: a full-scale file gives +-5 V.
//
// "Audio In" chooses between the file and the sound card with "Mode"; the
// sound card produces nothing in a plug-in. "Wave Player" always plays the
// file and has no "Mode" plug.
//
// Real-time: the constructor, Open, Close and the file load at Open run off
// the audio thread. A file name changed while the engine runs is handed to
// the wave file loader's thread (WaveFileLoader); the player is silent
// until the loader answers, then takes the new data and gives the old back
// to be freed there. Everything on the audio thread runs without a heap
// call, a lock or file access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/ug_base.h"

class CFile;

namespace tw {

struct WaveLoadJob;
struct WaveLoadResult;

// The "fmt " chunk's first 16 bytes.
struct WaveFormatChunk {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

// What a WAVE file's chunks say. The data chunk's size is cut to the bytes
// the file really holds.
struct WaveChunks {
  bool isWave = false;  // a RIFF file of form "WAVE"
  bool hasFormat = false;
  WaveFormatChunk format;
  int64_t dataOffset = -1;  // file position of the data chunk's bytes
  uint32_t dataSize = 0;
  bool hasLoop = false;   // a "smpl" chunk holding at least one loop record
  int32_t loopStart = 0;  // first loop's start and end frames, as stored
  int32_t loopEnd = 0;
};

// Walks the chunks of a RIFF file from its start. False when the file is not
// a RIFF file. Chunk sizes are checked against the file's length; a chunk
// that runs past the end ends the walk. Not for the audio thread.
bool ReadWaveChunks(CFile& file, WaveChunks& out);

}  // namespace tw

class ug_wave_in : public ug_base {
public:
  typedef void (ug_wave_in::*inner_func_ptr)(int start, int count);
  static constexpr int kBufferFloats = 4096;
  static constexpr int kHistoryFrames = 8;

  ug_wave_in();
  ~ug_wave_in() override;

  ug_base* Create() override { return new ug_wave_in; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  // Frames per output sample in 8.24 fixed point for a pitch value (volts
  // / 10) at the engine and file rates; 0 when negative or out of range.
  static int32_t ComputeStep(float pitch, float engineRate, uint32_t fileRate);

  // For tests and the GUI: what is loaded.
  std::string LoadedName() const { return loaded_name; }
  // Whether a file asked for while running is still being loaded.
  bool Loading() const { return load_wanted || load_submitted; }
  int32_t LoopStartBytes() const { return loop_start; }
  int32_t LoopEndBytes() const { return loop_end; }
  int32_t Step() const { return step; }

protected:
  // The plug list of "Wave Player" differs; it lists its own.
  void ListCommonPlugs(std::vector<InterfaceObject>& list, const char* gateDefault);

  std::string file_name;
  int16_t mode = 0;

private:
  // Loads the file named by "File Name" at once (off the audio thread);
  // 0 on success, else the cause.
  int LoadFile();
  void Unload();
  // Takes a loaded file's data and settings.
  void Apply(tw::WaveLoadResult& r);
  // Audio thread: asks the loader for "File Name" and plays silence until
  // the answer is taken.
  void RequestLoad();
  void PollLoader();
  void ProcessLoading(int start, int count);
  void LoadFinished(int error);
  void ReportLoadError(int error);
  void Trigger(uint32_t time, int sample);
  bool FillBuffer(float gateSample);
  void ProcessGated(int start, int count);
  void PlayMono(int start, int count);
  void PlayStereo(int start, int count);
  void PlaySilence(int start, int count);
  template <int Channels>
  void Play(int start, int count);
  void EndOfData(int from, int end, int start);
  void SetInner(inner_func_ptr f) { inner = f; }

  float* gate_ptr = nullptr;
  float* pitch_ptr = nullptr;
  float* left_ptr = nullptr;
  float* right_ptr = nullptr;

  bool gate_high = false;
  bool file_mode = false;
  bool started = false;
  int32_t position = 0;  // bytes of the data chunk read so far
  uint32_t data_size = 0;
  int32_t data_offset = -1;
  bool has_format = false;
  tw::WaveFormatChunk format;
  int32_t loop_start = -1;  // byte offsets in the data chunk
  int32_t loop_end = -1;
  // The data chunk's bytes, shared by the voices that load the same file.
  std::shared_ptr<const std::vector<uint8_t>> data;

  int32_t step = 0;
  uint32_t phase = 0;
  int read_pos = 0;  // frame index in the buffer
  float buffer[kBufferFloats] = {};
  const float* sinc = nullptr;
  inner_func_ptr inner;

  state_type gate_state = ST_STOP;
  state_type pitch_state = ST_STOP;
  // Names kept in fixed buffers: the audio thread sets them.
  static constexpr size_t kMaxName = 4095;
  char loaded_name[kMaxName + 1] = {};
  // Whether the "Can't open" message was shown, and for which name; kept on
  // the first voice's module so the voices report a missing file once.
  bool message_shown = false;
  char message_name[kMaxName + 1] = {};
  // The name loaded at Open and its outcome, taken by the name's first
  // state change so the message is shown from there.
  std::string preloaded_name;
  int preload_error = 0;
  bool preloaded = false;
  char failed_name[kMaxName + 1] = {};  // the name last refused, until the next Open
  // The request to the loader thread (made at the first Open in file mode).
  std::unique_ptr<tw::WaveLoadJob> job;
  bool load_wanted = false;     // a name waits for the job to come back
  bool load_submitted = false;  // the loader has the job
};

// "Wave Player": always plays its file; the gate defaults to 10 V, so an
// unwired gate starts playback at once.
class ug_wave_player : public ug_wave_in {
public:
  ug_base* Create() override { return new ug_wave_player; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
};

namespace tw {
// Binds the factories of "Audio In", "Wave Player", "Audio Out" and "Wave
// Recorder". Once per process, with the other audio modules.
void RegisterWaveModules();
}  // namespace tw
