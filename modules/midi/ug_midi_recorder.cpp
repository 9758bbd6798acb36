/*
 * Encodes timed MIDI messages and hands them to a writer thread that appends them to the file.
 * Open reserves 24 bytes for the headers and starts the writer; HandleEvent leads through
 * WriteEvent and EncodeEvent to the ring; Finish stops the writer, adds the end of the track and
 * writes the headers over the reserved bytes. m_bytes_written must equal the event bytes accepted
 * by the ring, since it becomes the track length.
 */
#include "modules/midi/ug_midi_recorder.h"

#include <atomic>
#include <cstring>

#include "engine/midi/ControllerNames.h"
#include "engine/master/FileWriterThread.h"
#include "engine/master/TwAudioMaster.h"
#include "platform/classlib/CFile.h"

namespace {

std::atomic<size_t> g_ring_capacity{size_t(1) << 16};

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// A delta beyond four bytes of variable-length quantity (about 74 hours) is
// written as the largest one.
int PutVarLen(uint32_t v, uint8_t* out) {
  // The limit is 28 bits, seven for each of the four bytes in tmp.
  if (v > 0x0FFFFFFFu) v = 0x0FFFFFFFu;
  uint8_t tmp[4];
  int n = 0;
  // Groups come out lowest first and are reversed below, with the top bit on all but the last: 200
  // gives 0x48, 0x01 and is stored as 0x81, 0x48. Testing at the end lets 0 still produce one
  // byte.
  do {
    tmp[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(tmp[n - 1 - i] | (i < n - 1 ? 0x80 : 0));
  return n;
}

}  // namespace

ug_midi_recorder::ug_midi_recorder() {
  // One file, one writer: the recorder is never cloned into voices.
  m_flags |= UGF_NO_POLYPHONY;
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

// Covers a recorder destroyed without Close; after Close this does nothing, because m_file is
// already null.
ug_midi_recorder::~ug_midi_recorder() { Finish(); }

void ug_midi_recorder::SetRingCapacity(size_t bytes) { g_ring_capacity.store(bytes ? bytes : 1); }

void ug_midi_recorder::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(
      InterfaceObject::Var(&file_name, DR_IN, DT_TEXT, "File Name", "tonewri", "mid", 0x10, "A MIDI (*.mid) file."));
  list.push_back(InterfaceObject::Var(&midi_in, DR_IN, DT_MIDI, "MIDI In"));
  list.push_back(
      InterfaceObject::Var(&midi_in.channel, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 3, "MIDI Channel"));
}

int ug_midi_recorder::Open() {
  ug_base::Open();
  m_bytes_written = 0;
  m_last_ms = 0;
  m_dropped = 0;
  m_start_clock = m_clock;
  m_file = std::make_unique<CFile>();
  bool opened = false;
  try {
    opened =
        m_audio_master && m_audio_master->OpenFile(*m_file, file_name, "mid", CFile::modeCreate | CFile::modeWrite);
  } catch (...) {
    opened = false;
  }
  if (!opened) {
    // With no file and no writer, WriteEvent and Finish both return at once.
    m_file.reset();
    ReportMessage("File open error : " + file_name);
    if (m_audio_master) m_audio_master->RequestStop();
    return 0;
  }
  // Placeholders for the two headers, written for real at Close.
  const uint8_t placeholder[24] = {};
  try {
    m_file->Write(placeholder, sizeof placeholder);
  } catch (...) {
    ReportMessage("Error writing file");
    if (m_audio_master) m_audio_master->RequestStop();
  }
  // Created after the placeholder is written, so the events land behind byte 24.
  m_writer = std::make_unique<tw::FileWriterThread>(*m_file, g_ring_capacity.load());
  return 0;
}

void ug_midi_recorder::HandleEvent(ug_event* e) {
  if (e->eventType == UET_MIDI)
    WriteEvent(e->timeStamp, e->parm1);
  else
    ug_base::HandleEvent(e);
}

int ug_midi_recorder::EncodeEvent(uint32_t delta, int32_t message, uint8_t out[8]) {
  int type = message & 0xF0;
  // Refuses a word without a status byte, and system messages.
  if ((message & 0x80) == 0 || type == 0xF0) return 0;
  const uint8_t data1 = static_cast<uint8_t>((message >> 8) & 0x7F);
  const uint8_t data2 = static_cast<uint8_t>((message >> 16) & 0x7F);
  if (type == 0x90 && data2 == 0) type = 0x80;
  int n = PutVarLen(delta, out);
  // type has lost its channel bits, which puts the event on channel 1. For example, delta 200 with
  // 0x643C95 becomes 81 48 90 3C 64.
  out[n++] = static_cast<uint8_t>(type);
  out[n++] = data1;
  if (type != 0xC0 && type != 0xD0) out[n++] = data2;
  return n;
}

void ug_midi_recorder::WriteEvent(uint32_t time, int32_t message) {
  if (!m_writer) return;
  const uint32_t rate = static_cast<uint32_t>(EngineSampleRate());
  if (rate == 0) return;
  // Measured from the start rather than summed, so rounding does not build up; the 64-bit product
  // keeps long recordings from overflowing.
  const uint32_t ms = static_cast<uint32_t>(uint64_t(time - m_start_clock) * 1000u / rate);
  uint8_t bytes[8];
  const int n = EncodeEvent(ms - m_last_ms, message, bytes);
  if (n == 0) return;
  if (!m_writer->Push(bytes, static_cast<size_t>(n))) {
    ++m_dropped;  // the next event's delta covers this one's time
    return;
  }
  m_bytes_written += static_cast<uint32_t>(n);
  m_last_ms = ms;
}

void ug_midi_recorder::Finish() {
  if (!m_file) return;
  bool failed = false;
  if (m_writer) {
    // The writer must be done before its result is read and before this thread writes to the same
    // file.
    m_writer->Finish();
    failed = m_writer->Failed();
    m_writer.reset();
  }
  static const uint8_t kEndOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};
  uint8_t header[24] = {};
  std::memcpy(header, "MThd", 4);
  // A length of 8 puts the track chunk at byte 16 and makes the headers exactly 24 bytes, the size
  // reserved in Open.
  PutBe32(header + 4, 8);  // two spare bytes follow the six of the header
  header[8] = 0;           // format 0
  header[9] = 0;
  header[10] = 0;  // one track
  header[11] = 1;
  header[12] = 0xE7;  // 25 frames per second
  header[13] = 0x28;  // 40 ticks per frame: one tick per millisecond
  std::memcpy(header + 16, "MTrk", 4);
  // 100 bytes of events give a length of 104 with the end event.
  PutBe32(header + 20, m_bytes_written + sizeof kEndOfTrack);
  try {
    // Sends a writer failure down the same path as a failed write here, so Close is skipped.
    if (failed) throw 0;
    m_file->Write(kEndOfTrack, sizeof kEndOfTrack);
    m_file->Seek(0, CFile::begin);
    m_file->Write(header, sizeof header);
    m_file->Close();
  } catch (...) {
    ReportMessage("Error writing file");
    m_file->Abort();
  }
  m_file.reset();
  if (m_dropped > 0)
    ReportMessage(std::to_string(m_dropped) + " MIDI events were not recorded: the file writer fell behind");
}

void ug_midi_recorder::Close() {
  Finish();
  ug_base::Close();
}
