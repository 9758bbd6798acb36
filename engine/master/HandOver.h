// Data that the GUI side prepares for a DSP object, and its way back.
//
// Some messages to the audio thread carry more than a queue message can
// hold, or data that would need the heap to take apart: a parsed enum list,
// a long text. The sender builds such data into a HandOverBlock off the
// audio thread, gives it to the engine's HandOver, and puts only the
// block's address into the message (WriteHandOver). The receiver swaps the
// block in on the audio thread; what it no longer uses (the block it
// replaced, or the block itself after copying from it) goes back through
// Return, a lock-free list the audio thread pushes to without a heap call.
// Collect, at idle on the GUI side, frees what came back.
//
// The HandOver owns every block it was given until Collect frees it after
// its return, or until the HandOver itself goes with its engine: a block
// whose message never reached a receiver, or that a receiver still holds
// when the graph is torn down, is freed then. A receiver therefore never
// deletes a block. A sender whose message was dropped (a full queue) takes
// the block back with Cancel.
//
// Blocks travel only through the engine's own UI-to-DSP queue, which only
// this process's document side writes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class my_input_stream;
class my_output_stream;

namespace tw {

class HandOverBlock {
public:
  virtual ~HandOverBlock() = default;

private:
  friend class HandOver;
  HandOverBlock* m_next_returned = nullptr;
};

class HandOver {
public:
  HandOver() = default;
  ~HandOver();
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  // Not on the audio thread. Takes the block and answers its address for
  // the message (frees what came back first).
  HandOverBlock* Send(std::unique_ptr<HandOverBlock> block);
  // Not on the audio thread: the message carrying the block was dropped.
  void Cancel(HandOverBlock* block);
  // Any thread, the audio thread included: the block is no longer used
  // (once per block). Lock-free, no heap call.
  void Return(HandOverBlock* block);
  // Not on the audio thread (idle): frees the blocks that came back.
  void Collect();
  // Blocks held and not yet freed (those in use and those in flight).
  size_t HeldCount();

private:
  void CollectLocked();
  std::mutex m_mutex;                  // the GUI side's threads only
  std::vector<HandOverBlock*> m_held;  // owned
  std::atomic<HandOverBlock*> m_returned{nullptr};
};

// A text for the audio thread with the room to take it: the text, and
// empty strings with room for it, which the receiver swaps into every text
// holder of the graph that is shorter (TwAudioMaster::MakeTextRoom), so
// that every copy of the text on its way needs no heap call. The holders'
// old buffers stay in the block and are freed with it.
class TextBlock : public HandOverBlock {
public:
  // Not on the audio thread: the text and `spares` strings with room for
  // at least `room` characters.
  TextBlock(std::string text, size_t spares, size_t room);
  // Gives holder room for Room() characters (swaps a spare in, its content
  // kept); false when it has less and no spare is left. No heap call.
  bool Grow(std::string& holder);
  // The text's length, or the spares' room when larger.
  size_t Room() const { return m_room; }
  size_t SparesLeft() const { return m_spares.size() - m_next_spare; }

  std::string text;

private:
  std::vector<std::string> m_spares;
  size_t m_room;
  size_t m_next_spare = 0;
};

// A queue text whose count is this value is not in the message: the
// address of a hand-over block follows it.
inline constexpr int32_t kHandOverText = -1;

// Writes the marker and the block's address.
void WriteHandOver(my_output_stream& out, const HandOverBlock* block);
// Reads the address after the marker; null when the message ends first.
HandOverBlock* ReadHandOver(my_input_stream& in);

}  // namespace tw
