/*
 * Records one or two audio inputs to a WAVE file, or only runs a time limit when no file is
 * wanted. Open picks a writer for the channel count and sample format, and that writer converts
 * each audio block into write_buffer. A callback that queues itself again hands the buffer to a
 * FileWriterThread and counts the frames it accepted. The header can only be filled in once that
 * count is final, so the file starts with 44 blank bytes that WriteHeader overwrites on Close or
 * destruction. Reaching the time limit or failing to open or write the file asks the audio master
 * to stop.
 */
#include "modules/wave/ug_wave_out.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/master/FileWriterThread.h"
#include "engine/master/TwAudioMaster.h"
#include "platform/classlib/CFile.h"
#include "platform/win/Process.h"

namespace {

const char* const kHelpFile =
    "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.";
const char* const kHelpTime = "Sets length of WAV file, in seconds";
const char* const kHelpPlay = "Plays sound once it is written to file";
const char* const kHelpStats = "After writing to File, shows efficiency statistics";
const char* const kHelpFormat = "Sets the file format";

// Steady clock rather than wall clock, so a change of system time cannot distort the elapsed time.
// Only differences between two readings mean anything.
int64_t ProcessClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// RIFF numbers are little-endian; shifting gives that order on any host, so 0x12345678 is stored
// as 78 56 34 12.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A sample (volts / 10) as a 16-bit integer: clamped to +-0.999, scaled by
// 32768 and rounded to the nearest integer.
inline int16_t ToInt16(float x) {
  // The clamp keeps the product inside int16_t: 0.5 (5 V) gives 16384, while 1.0 is cut to 0.999
  // and gives 32735.
  const float c = std::clamp(x, -0.999f, 0.999f);
  return static_cast<int16_t>(std::lrint(c * 32768.0f));
}

// Plays a finished file with the desktop's sound player, without waiting.
void PlayFileAsync(const std::string& path) {
  // Tried in order until one starts; if none does, nothing is played and nothing is reported.
  for (const char* player : {"paplay", "aplay", "pw-play"}) {
    if (platform::StartProgram({player, path}).started) return;
  }
}

}  // namespace

ug_wave_out::ug_wave_out() { m_flags |= UGF_NO_POLYPHONY; }

ug_wave_out::~ug_wave_out() {
  try {
    // Finishes a file that Close did not; after Close, file is null and this returns at once.
    // Exceptions are swallowed because one leaving a destructor would end the program.
    WriteHeader();
  } catch (...) {
  }
}

// The order matters: Open looks up "Right" as plug 1, OnPlugStateChange tests indices 2 and 3, and
// the recorder's list picks entries by position.
void ug_wave_out::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&left_ptr, DR_IN, "Left (Mono)", "", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Audio(&right_ptr, DR_IN, "Right", "", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Var(&file_name, DR_IN, DT_TEXT, "File Name", "Wavefile", "wav", 0x10, kHelpFile));
  list.push_back(
      InterfaceObject::Var(&mode, DR_IN, DT_LIST, "Mode", "1", "File,Speaker,No Audio", 0,
                           "'File' mode directs output to a WAV file, 'Speaker' to the default DirectSound device"));
  list.push_back(InterfaceObject::Var(&time_limit, DR_PARAMETER, DT_DOUBLE, "Sample Time", "4", "", 0, kHelpTime));
  list.push_back(InterfaceObject::Var(&play_when_done, DR_PARAMETER, DT_BOOL, "Play Wavefile", "0", "", 0, kHelpPlay));
  list.push_back(InterfaceObject::Var(&report_stats, DR_PARAMETER, DT_BOOL, "Report Stats", "0", "", 0, kHelpStats));
  list.push_back(
      InterfaceObject::Var(&format, DR_PARAMETER, DT_LIST, "Format", "0", "16 bit, 32 bit float", 0, kHelpFormat));
}

void ug_wave_recorder::ListPlugs(std::vector<InterfaceObject>& list) {
  // The same plugs without "Mode", "Format" moved before the time limit,
  // which is named "Time Limit" here.
  std::vector<InterfaceObject> all;
  ug_wave_out::ListPlugs(all);
  // Positions refer to the base list: 3 is "Mode", which is left out, 4 the time limit and 7
  // "Format". Adding or moving a plug there means updating these numbers.
  all[4].name = "Time Limit";
  for (int i : {0, 1, 2, 7, 4, 5, 6}) list.push_back(all[static_cast<size_t>(i)]);
}

double ug_wave_out::SecondsPlayed() const { return static_cast<double>(m_clock) / EngineSampleRate(); }

void ug_wave_out::StopEngine() {
  if (m_audio_master) m_audio_master->RequestStop();
}

// Samples that fill 2048 bytes (16384 bits) in the current format: 1024 for 16-bit mono, 256 for
// float stereo. Needs channels and bits set first.
uint32_t ug_wave_out::FlushInterval() const { return static_cast<uint32_t>(16384 / (channels * bits)); }

int ug_wave_out::Open() {
  ug_base::Open();
  frames_written = 0;
  write_pos = 0;
  write_error_reported = false;
  channels = GetPlug(1)->IsConnected() ? 2 : 1;
  switch (mode) {
    case 0:
      float_format = format != 0;
      bits = float_format ? 32 : 16;
      if (channels == 2)
        SET_PROCESS_FUNC(float_format ? &ug_wave_out::WriteStereoFloat : &ug_wave_out::WriteStereo16);
      else
        SET_PROCESS_FUNC(float_format ? &ug_wave_out::WriteMonoFloat : &ug_wave_out::WriteMono16);
      if (!file_name.empty()) {
        // If the open below fails, this callback still fires, but write_pos stays 0 and FlushBytes
        // returns before it looks at the writer.
        QueueCallback(m_clock + FlushInterval(), UG_FUNC(&ug_wave_out::FlushBuffer));
        if (!OpenOutputFile()) SET_PROCESS_FUNC(&ug_base::ProcessNothing);
      } else {
        SET_PROCESS_FUNC(&ug_base::ProcessNothing);
      }
      break;
    case 1:  // the sound card: nothing in a plug-in, and no time limit
      SET_PROCESS_FUNC(&ug_base::ProcessNothing);
      return 0;
    case 2:  // no audio: only the time limit
      SET_PROCESS_FUNC(&ug_base::ProcessNothing);
      break;
    default: SET_PROCESS_FUNC(&ug_base::ProcessNothing); return 0;
  }
  start_time_ms = ProcessClockMs();
  // At 44100 Hz and 4 s, n is 176400 and the callback falls on the last sample, 176399 after the
  // current clock. A limit under one sample stops at once.
  const double n = std::trunc(static_cast<double>(EngineSampleRate()) * time_limit);
  // A limit beyond the clock's range never stops the engine.
  if (n >= 1.0 && n < 2147483647.0)
    QueueCallback(m_clock + static_cast<uint32_t>(n) - 1u, UG_FUNC(&ug_wave_out::OnTimeLimit));
  else if (n < 1.0)
    QueueCallback(m_clock, UG_FUNC(&ug_wave_out::OnTimeLimit));
  return 0;
}

bool ug_wave_out::OpenOutputFile() {
  file = std::make_unique<CFile>();
  bool opened = false;
  try {
    opened = m_audio_master && m_audio_master->OpenFile(*file, file_name, "wav", CFile::modeCreate | CFile::modeWrite);
  } catch (...) {
    opened = false;
  }
  if (!opened) {
    file.reset();
    char text[320];
    std::snprintf(text, sizeof text, "File open error : %s", file_name.c_str());
    ReportMessage(text);
    StopEngine();
    return false;
  }
  // Reserves the header's space so that audio data starts at byte 44. It is written before the
  // writer thread exists, so the two never write at the same time.
  const uint8_t placeholder[44] = {};
  try {
    file->Write(placeholder, sizeof placeholder);
  } catch (...) {
    ReportWriteError();
  }
  writer = std::make_unique<tw::FileWriterThread>(*file);
  return true;
}

void ug_wave_out::ReportWriteError() {
  // Flushes repeat, so a lasting failure would otherwise show the message each time; Open clears
  // the flag.
  if (write_error_reported) return;
  write_error_reported = true;
  ReportMessage("Error writing file");
  StopEngine();
}

void ug_wave_out::FlushBytes() {
  const int bytes = write_pos;
  write_pos = 0;
  if (bytes <= 0) return;
  if (!writer || !writer->Push(write_buffer, static_cast<size_t>(bytes)) || writer->Failed()) {
    ReportWriteError();
    return;  // what was not queued is not counted, so the header stays true
  }
  // Bytes back to frames: 2048 bytes of 16-bit stereo are 2048 * 8 / 32 = 512 frames.
  frames_written += static_cast<uint32_t>(bytes * 8 / (channels * bits));
}

void ug_wave_out::FlushBuffer() {
  FlushBytes();
  QueueCallback(m_clock + FlushInterval(), UG_FUNC(&ug_wave_out::FlushBuffer));
}

void ug_wave_out::OnTimeLimit() { StopEngine(); }

void ug_wave_out::MakeHeader(uint8_t h[44], bool isFloat, int ch, uint32_t sampleRate, int bitsPerSample,
                             uint32_t frames) {
  // In 64 bits: bits x frames passes 2^32 after about 50 minutes of float
  // audio. A size beyond what RIFF can hold is cut to the largest it can.
  const uint64_t fullSize = uint64_t(ch) * (uint64_t(bitsPerSample) * frames / 8);
  // Leaves room for the 36 added to the RIFF size below, which would otherwise wrap past 32 bits.
  const uint32_t dataSize = static_cast<uint32_t>(std::min<uint64_t>(fullSize, 0xFFFFFFFFu - 36u));
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, dataSize + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  // Format tag 3 is IEEE float, 1 is integer PCM.
  PutLe16(h + 20, isFloat ? 3 : 1);
  PutLe16(h + 22, static_cast<uint16_t>(ch));
  PutLe32(h + 24, sampleRate);
  PutLe32(h + 28, static_cast<uint32_t>(bitsPerSample) * static_cast<uint32_t>(ch) * sampleRate / 8);
  PutLe16(h + 32, static_cast<uint16_t>(ch * (bitsPerSample / 8)));
  PutLe16(h + 34, static_cast<uint16_t>(bitsPerSample));
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataSize);
}

void ug_wave_out::WriteHeader() {
  if (!file) return;
  FlushBytes();
  if (writer) {
    // The writer must be done with the file before the seek below, or queued audio could land over
    // the header. Finishing may also reveal a late write error.
    writer->Finish();
    if (writer->Failed()) ReportWriteError();
    writer.reset();
  }
  uint8_t header[44];
  MakeHeader(header, float_format, channels, static_cast<uint32_t>(EngineSampleRate()), bits, frames_written);
  std::string path;
  try {
    file->Seek(0, CFile::begin);
    file->Write(header, sizeof header);
    path = file->GetFilePath().str();
    file->Close();
  } catch (...) {
    ReportMessage("Error writing file header");
    StopEngine();
    file->Abort();
    path.clear();
  }
  file.reset();
  if (play_when_done && !path.empty()) PlayFileAsync(path);
}

void ug_wave_out::Close() {
  WriteHeader();
  if (IsOpen() && report_stats && (mode == 0 || mode == 2)) {
    // The floor of 1 ms avoids a division by zero. 60 s of sound rendered in 2 s reports 3000%.
    const double elapsed = std::max(0.001, static_cast<double>(ProcessClockMs() - start_time_ms) * 0.001);
    const double rendered = static_cast<double>(m_clock) / EngineSampleRate();
    char text[160];
    std::snprintf(text, sizeof text, "%.1f seconds of sound rendered in %.2f s.  Efficiency = %.2f%%\n", rendered,
                  elapsed, rendered / elapsed * 100.0);
    ReportMessage(text);
  }
  ug_base::Close();
}

void ug_wave_out::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  const int index = c->destination->GetIndex();
  // The file name and mode are read in Open, so a later change has no effect on the running
  // recording. Changes in the first six samples pass without a message.
  if (m_clock >= 6 && (index == 2 || index == 3)) ReportMessage("For change to take effect, Restart sound");
}

// Whole frames that still fit in write_buffer, at most count: with 10 bytes left and 4-byte
// frames, 2. The writers rely on it to stay in bounds.
int ug_wave_out::Room(int count, int frameBytes) const {
  return std::min(count, (kWriteBufferBytes - write_pos) / frameBytes);
}

void ug_wave_out::WriteMono16(int start, int count) {
  const int n = Room(count, 2);
  uint8_t* o = write_buffer + write_pos;
  for (int i = 0; i < n; ++i) PutLe16(o + 2 * i, static_cast<uint16_t>(ToInt16(left_ptr[start + i])));
  write_pos += 2 * n;
}

void ug_wave_out::WriteStereo16(int start, int count) {
  const int n = Room(count, 4);
  uint8_t* o = write_buffer + write_pos;
  for (int i = 0; i < n; ++i) {
    PutLe16(o + 4 * i, static_cast<uint16_t>(ToInt16(left_ptr[start + i])));
    PutLe16(o + 4 * i + 2, static_cast<uint16_t>(ToInt16(right_ptr[start + i])));
  }
  write_pos += 4 * n;
}

void ug_wave_out::WriteMonoFloat(int start, int count) {
  const int n = Room(count, 4);
  // Float samples are stored unscaled and unclamped, unlike the 16-bit path, so peaks beyond full
  // scale survive.
  std::memcpy(write_buffer + write_pos, left_ptr + start, sizeof(float) * static_cast<size_t>(n));
  write_pos += 4 * n;
}

void ug_wave_out::WriteStereoFloat(int start, int count) {
  const int n = Room(count, 8);
  uint8_t* o = write_buffer + write_pos;
  for (int i = 0; i < n; ++i) {
    std::memcpy(o + 8 * i, left_ptr + start + i, 4);
    std::memcpy(o + 8 * i + 4, right_ptr + start + i, 4);
  }
  write_pos += 8 * n;
}
