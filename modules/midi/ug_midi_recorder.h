// ug_midi_recorder: "MIDI Recorder", which writes every channel message on
// its "MIDI In" into a Standard MIDI File (format 0, one track), timed in
// milliseconds since the engine started.
//
// The division is a time code of 25 frames of 40 ticks, so a tick is one
// millisecond. Every event is written on MIDI channel 1, without running
// status; a note on with velocity 0 is written as a note off; system
// messages are not recorded.
//
// The audio thread only encodes each event (at most 7 bytes) and pushes it
// into a fixed-capacity lock-free ring; a writer thread (FileWriterThread)
// writes it to the file. An event that does not fit is dropped and counted
// (the next event's delta then covers its time); the count and any write
// error are reported when the recording ends. The file is written under a
// temporary name and renamed into place at Close, after the End of Track
// event and the real headers are written, so a half-written file never
// stands under the chosen name.
//
// Real-time: Open and Close (file creation, headers, the writer thread) run
// where the graph is built and taken down; HandleEvent runs on the audio
// thread without allocation, lock or file call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"

class CFile;

namespace tw {
class FileWriterThread;
}

class ug_midi_recorder : public ug_base {
public:
  ug_midi_recorder();
  ~ug_midi_recorder() override;

  ug_base* Create() override { return new ug_midi_recorder; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Close() override;
  void HandleEvent(ug_event* e) override;

  // The ring's capacity in bytes for recorders opened later (tests).
  static void SetRingCapacity(size_t bytes);
  int DroppedEvents() const { return m_dropped; }

  // Encodes one event as the file holds it into out (at most 7 bytes);
  // returns the byte count, 0 for a message that is not recorded.
  static int EncodeEvent(uint32_t delta, int32_t message, uint8_t out[8]);

private:
  void WriteEvent(uint32_t time, int32_t message);
  void Finish();

  std::string file_name;
  midi_input midi_in;  // its channel filter is the "Channel" pin
  std::unique_ptr<CFile> m_file;
  std::unique_ptr<tw::FileWriterThread> m_writer;
  uint32_t m_bytes_written = 0;
  uint32_t m_last_ms = 0;
  uint32_t m_start_clock = 0;
  int m_dropped = 0;
};
