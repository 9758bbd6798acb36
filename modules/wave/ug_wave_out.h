// ug_wave_out: "Audio Out" and "Wave Recorder", the modules that render their
// inputs into a WAVE file.
//
// At Open the file is created (written to a temporary name and renamed into
// place when it is closed) with 44 placeholder bytes. While the engine runs,
// the process function appends each sample to a 2048-byte write buffer as a
// 16-bit integer or a 32-bit float, mono or stereo ("Right" connected). A
// timed callback at the sample where the buffer is full hands the 2048
// bytes to a writer thread through a fixed-size queue, so the audio thread
// never touches the disk and no per-sample check is needed. A second
// callback asks the engine to stop once the time limit's samples are
// written. At Close the rest of the buffer is written, the writer thread
// finishes, and the real 44-byte header replaces the placeholder.
//
// "Audio Out" chooses with "Mode" between the file, the sound card (which
// does nothing in a plug-in and writes nothing) and "No Audio" (no file,
// but the time limit still stops the engine). "Wave Recorder" always writes
// the file.
//
// Real-time: the constructor, Open, Close and the destructor run off the
// audio thread (they create, write and close the file); the sample writers
// and the callbacks run on the audio thread without allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/ug_base.h"

class CFile;

namespace tw {
class FileWriterThread;
}

class ug_wave_out : public ug_base {
public:
  static constexpr int kWriteBufferBytes = 2048;

  ug_wave_out();
  ~ug_wave_out() override;

  ug_base* Create() override { return new ug_wave_out; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Close() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  // Seconds played so far (module clock / engine sample rate).
  double SecondsPlayed() const;
  // Asks the engine to stop at the next host block.
  void StopEngine();

  // The 44-byte header for the given format; exposed for tests.
  static void MakeHeader(uint8_t out[44], bool isFloat, int channels, uint32_t sampleRate, int bits,
                         uint32_t framesWritten);

  uint32_t FramesWritten() const { return frames_written; }

protected:
  std::string file_name;
  int16_t mode = 0;
  int16_t format = 0;
  double time_limit = 4.0;
  bool play_when_done = false;
  bool report_stats = false;

private:
  bool OpenOutputFile();
  void FlushBuffer();
  void FlushBytes();
  void WriteHeader();
  void OnTimeLimit();
  void ReportWriteError();
  uint32_t FlushInterval() const;
  void WriteMono16(int start, int count);
  void WriteStereo16(int start, int count);
  void WriteMonoFloat(int start, int count);
  void WriteStereoFloat(int start, int count);
  // Frames that fit in the buffer before it is full, at most count.
  int Room(int count, int frameBytes) const;

  float* left_ptr = nullptr;
  float* right_ptr = nullptr;
  int16_t channels = 1;
  int write_pos = 0;  // bytes in the write buffer
  int64_t start_time_ms = 0;
  uint32_t frames_written = 0;
  std::unique_ptr<CFile> file;
  std::unique_ptr<tw::FileWriterThread> writer;
  bool write_error_reported = false;
  alignas(8) uint8_t write_buffer[kWriteBufferBytes] = {};
  bool float_format = false;
  int bits = 16;
};

// "Wave Recorder": always writes its file; its plug list puts "Format"
// before "Time Limit".
class ug_wave_recorder : public ug_wave_out {
public:
  ug_base* Create() override { return new ug_wave_recorder; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
};
