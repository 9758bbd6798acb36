// Message queues between the GUI thread and the audio thread.
//
// lock_free_fifo is a single-writer single-reader byte ring that carries
// whole messages. A message is framed as an int32 length followed by its
// body (int32 handle, int32 four-character message id, payload). The writer
// fills a message behind its private cursor and publishes the write index
// only when the message is complete (Send), so a reader never sees half a
// message, and a message that does not fit is dropped whole. The reader
// copies one message at a time into its own buffer and never waits; it can
// skip a message it cannot deliver by its length, and reads inside a
// message stop at the message's end.
//
// Two rings exist: ui_to_dsp_que (4096 bytes, owned by the TwAudioMaster:
// the GUI thread writes, the audio thread reads at block starts) and the
// DSP-to-UI queue (10000 bytes, owned by the application: the audio thread
// writes, the GUI thread reads). A writer on the GUI thread may wait for
// room (50 x 10 ms); a writer on the audio thread never waits.
//
// Message payload texts: int32 count = characters + 1, then count UTF-16
// code units (Windows-1252 converted, terminator included).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class lock_free_fifo {
public:
  explicit lock_free_fifo(int size, bool writerMayWait = true);
  virtual ~lock_free_fifo();
  lock_free_fifo(const lock_free_fifo&) = delete;
  lock_free_fifo& operator=(const lock_free_fifo&) = delete;

  // A writer finished a message (called after it was published).
  virtual void Notify() {}
  // A writer found the ring still full after its wait.
  virtual void OnFull() {}

  int Size() const { return m_size; }
  // Bytes published and not yet read (frames included).
  int UsedBytes() const;
  bool IsEmpty() const;
  int64_t DroppedMessages() const { return m_dropped.load(std::memory_order_relaxed); }

  // --- writer side (one thread) ---
  void BeginMessage();
  void Put(const void* bytes, int length);
  // Publishes the message and calls Notify; false when it was dropped.
  bool Commit();
  void AbortMessage();
  bool InMessage() const { return m_in_message; }

  // --- reader side (one thread, never waits) ---
  // Takes the next whole message into the reader's buffer; false when the
  // ring holds none.
  bool ReadMessage(const uint8_t*& body, int& length);

private:
  int Used(int readIndex, int writeIndex) const;
  bool MakeRoom(int needed);

  const int m_size;
  const bool m_writer_may_wait;
  std::vector<uint8_t> m_buffer;
  std::vector<uint8_t> m_read_buffer;
  std::atomic<int> m_read{0};
  std::atomic<int> m_write{0};
  // writer's private state
  int m_msg_start = 0;
  int m_msg_pos = 0;
  bool m_in_message = false;
  bool m_msg_ok = false;
  std::atomic<int64_t> m_dropped{0};
};

namespace tw {
class IEngineApp;
}

// The DSP-to-UI queue, owned by the application: the audio thread writes
// (never waiting), the GUI thread reads.
class dsp_to_ui_que : public lock_free_fifo {
public:
  static constexpr int kSize = 10000;
  explicit dsp_to_ui_que(tw::IEngineApp* app) : lock_free_fifo(kSize, false), m_app(app) {}
  void Notify() override;
  void OnFull() override;

private:
  tw::IEngineApp* m_app;
};

// Abstract writer of message fields.
class my_output_stream {
public:
  virtual ~my_output_stream() = default;
  virtual void Write(const void* bytes, int length) = 0;
  void WriteInt32(int32_t v);
  void WriteFloat(float v);
  // count = length + 1, then count UTF-16 code units.
  void WriteString(const std::string& text);
};

// Writes one message into a fifo: the constructor writes the header
// (handle, message id), Send publishes it. A stream destroyed without Send
// drops its message.
class my_msg_que_output_stream : public my_output_stream {
public:
  my_msg_que_output_stream(lock_free_fifo* fifo, int32_t handle, int32_t msgId);
  ~my_msg_que_output_stream() override;
  void Write(const void* bytes, int length) override;
  bool Send();

private:
  lock_free_fifo* m_fifo;
  bool m_sent = false;
};

// Abstract reader of message fields.
class my_input_stream {
public:
  virtual ~my_input_stream() = default;
  virtual void Read(void* bytes, int length) = 0;
  virtual int Remaining() const = 0;
  int32_t ReadInt32();
  float ReadFloat();
  // A text written by WriteString; a count larger than what the message
  // still holds is cut to it.
  std::string ReadString();
  // The same into out, which makes no heap call while out has room (the
  // audio thread reads texts into buffers made beforehand).
  void ReadStringInto(std::string& out);
  // The same after the count was read by the caller.
  void ReadStringBodyInto(int32_t count, std::string& out);
};

// Reads one message body. Reads past the end give zero bytes and set
// Overrun(); nothing is read beyond the message.
class my_msg_que_input_stream : public my_input_stream {
public:
  my_msg_que_input_stream(const uint8_t* body, int length) : m_data(body), m_length(length) {}
  void Read(void* bytes, int length) override;
  int Remaining() const override { return m_length - m_pos; }
  bool Overrun() const { return m_overrun; }

private:
  const uint8_t* m_data;
  int m_length;
  int m_pos = 0;
  bool m_overrun = false;
};

// An object that the GUI thread refreshes after the audio thread asked.
class Refreshable {
public:
  virtual ~Refreshable() = default;
  virtual void Refresh() = 0;
  std::atomic<bool> m_refresh_queued{false};
};

// Document objects waiting for a GUI refresh. Add may run on the audio
// thread: it neither blocks nor allocates (a bounded multi-producer ring;
// an object is queued at most once because the queuer tests and sets its
// flag first). RefreshAll and Clear run on the GUI thread.
class RefreshQueue {
public:
  explicit RefreshQueue(int capacity = 4096);
  ~RefreshQueue();
  RefreshQueue(const RefreshQueue&) = delete;
  RefreshQueue& operator=(const RefreshQueue&) = delete;

  // Queues the object unless its flag says it is queued already. False
  // when the ring was full (the flag is cleared again).
  bool Add(Refreshable* r);
  void RefreshAll();
  void Clear();

private:
  struct Cell {
    std::atomic<uint64_t> seq;
    Refreshable* item;
  };
  bool Push(Refreshable* r);
  bool Pop(Refreshable*& r);
  Cell* m_cells;
  uint64_t m_mask;
  std::atomic<uint64_t> m_enqueue{0};
  std::atomic<uint64_t> m_dequeue{0};
};

// A text handed from one writer thread (the audio thread) to one reader
// thread (the GUI thread) without a lock: three buffers of a fixed capacity
// made by Reserve, one the writer fills, one the reader holds, and the
// latest complete text between them, swapped by one atomic exchange. Set
// never blocks or allocates (a text longer than the capacity is cut; before
// Reserve nothing is kept); Get returns the latest complete text, or the
// last one it returned when nothing new was set. Reserve runs before the
// writer starts.
class MyThreadSafeString {
public:
  void Reserve(size_t capacity);
  void Set(const std::string& text);
  std::string Get() const;

private:
  struct Slot {
    std::unique_ptr<char[]> bytes;
    size_t length = 0;
  };
  static constexpr unsigned kFresh = 4;  // set in m_middle: a new text waits
  Slot m_slots[3];
  size_t m_capacity = 0;
  unsigned m_back = 0;                        // writer's slot
  mutable std::atomic<unsigned> m_middle{1};  // slot index | kFresh
  mutable unsigned m_front = 2;               // reader's slot
};
