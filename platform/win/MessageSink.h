// MessageSink: where message boxes go.
//
// A plug-in must never block its host with a modal box, and nothing may be
// shown from the audio thread. A message box therefore writes its text to
// stderr at once and joins a pending list; the editor drains the list on the
// GUI thread and shows the messages in its own window. Posting never
// blocks on the user and returns at once, as if OK had been pressed.
//
// The pending list is bounded: past kMaxPending messages the oldest are
// dropped (and counted), so a module that reports in a loop cannot eat
// memory.
//
// Texts are the system's 8-bit texts (Windows-1252); bytes above 0x7F are
// written to stderr as UTF-8.
//
// Real-time: not for the audio thread (locks, writes to stderr); the engine
// queues its messages and the GUI thread posts them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

struct PendingMessage {
  std::string text;
  std::string caption;
  unsigned flags = 0;  // the caller's button and icon flags, kept for the editor
};

class MessageSink {
public:
  static constexpr size_t kMaxPending = 64;

  // Writes the message to stderr and appends it to the pending list.
  static void Post(std::string text, std::string caption = {}, unsigned flags = 0);

  // Takes every pending message, oldest first.
  static std::vector<PendingMessage> Drain();

  static size_t PendingCount();

  // Messages dropped because the list was full, since the last call.
  static size_t TakeDroppedCount();

  // Turns the stderr copy on or off (tests keep their output clean).
  static void SetEchoToStderr(bool on);
};

}  // namespace platform
