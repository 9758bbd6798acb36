/*
 * Passes messages, refresh requests and texts between threads with atomics instead of locks. An
 * output stream opens a message with BeginMessage, its field writers all end in Put, and Send
 * commits it; on the other side ReadMessage hands out a body that an input stream decodes in the
 * same field order. In each structure the data is written first and a release store or exchange
 * then hands it over, so that order must survive any change. Refresh requests are raw pointers
 * with a flag in the object, and texts rotate through three slots.
 */
#include "engine/master/lock_free_fifo.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "engine/master/EngineApp.h"
#include "platform/classlib/Text.h"
#include "platform/win/Clock.h"

namespace {
constexpr int kWriterWaitSteps = 50;
constexpr int kWriterWaitMs = 10;
}  // namespace

lock_free_fifo::lock_free_fifo(int size, bool writerMayWait)
    : m_size(size < 16 ? 16 : size), m_writer_may_wait(writerMayWait), m_buffer(m_size), m_read_buffer(m_size) {}

lock_free_fifo::~lock_free_fifo() = default;

// Distance from r to w around the ring: with size 16, r 14 and w 2 it is (2 - 14 + 16) % 16 = 4.
// Equal indexes mean empty, so one byte must stay free for a full ring to look different.
int lock_free_fifo::Used(int r, int w) const { return (w - r + m_size) % m_size; }

int lock_free_fifo::UsedBytes() const {
  return Used(m_read.load(std::memory_order_acquire), m_write.load(std::memory_order_acquire));
}

bool lock_free_fifo::IsEmpty() const {
  return m_read.load(std::memory_order_acquire) == m_write.load(std::memory_order_acquire);
}

bool lock_free_fifo::MakeRoom(int needed) {
  const int capacity = m_size - 1;
  const int messageSoFar = Used(m_msg_start, m_msg_pos);
  // This message's own bytes are still unpublished, so the reader cannot free them and no wait
  // would help.
  if (messageSoFar + needed > capacity) return false;  // can never fit
  auto fits = [&] {
    const int occupied = Used(m_read.load(std::memory_order_acquire), m_msg_pos);
    return occupied + needed <= capacity;
  };
  if (fits()) return true;
  if (m_writer_may_wait) {
    for (int i = 0; i < kWriterWaitSteps; ++i) {
      platform::SleepMs(kWriterWaitMs);
      if (fits()) return true;
    }
  }
  OnFull();
  return fits();
}

void lock_free_fifo::BeginMessage() {
  m_msg_start = m_write.load(std::memory_order_relaxed);
  m_msg_pos = m_msg_start;
  m_in_message = true;
  // Four bytes are kept here for the body length, which is known only in Commit.
  m_msg_ok = MakeRoom(4);
  if (m_msg_ok) m_msg_pos = (m_msg_pos + 4) % m_size;
}

// A piece that finds no room marks the whole message bad; later pieces are then ignored and Commit
// drops it.
void lock_free_fifo::Put(const void* bytes, int length) {
  if (!m_in_message || !m_msg_ok || length <= 0) return;
  if (!MakeRoom(length)) {
    m_msg_ok = false;
    return;
  }
  const uint8_t* src = static_cast<const uint8_t*>(bytes);
  // Split at the end of the buffer: with size 16, position 14 and length 4, two bytes go to 14 and
  // two to 0.
  const int first = std::min(length, m_size - m_msg_pos);
  std::memcpy(&m_buffer[m_msg_pos], src, first);
  if (first < length) std::memcpy(&m_buffer[0], src + first, length - first);
  m_msg_pos = (m_msg_pos + length) % m_size;
}

// m_write has not moved, so the next BeginMessage starts at the same place and overwrites the
// bytes. This does not count as a dropped message.
void lock_free_fifo::AbortMessage() { m_in_message = false; }

bool lock_free_fifo::Commit() {
  if (!m_in_message) return false;
  m_in_message = false;
  if (!m_msg_ok) {
    m_dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  const int32_t body = Used(m_msg_start, m_msg_pos) - 4;
  uint8_t len[4] = {uint8_t(body), uint8_t(body >> 8), uint8_t(body >> 16), uint8_t(body >> 24)};
  for (int i = 0; i < 4; ++i) m_buffer[(m_msg_start + i) % m_size] = len[i];
  // Must follow the length and body bytes, since the reader takes everything up to m_write as
  // complete.
  m_write.store(m_msg_pos, std::memory_order_release);
  Notify();
  return true;
}

// body points into m_read_buffer, so it holds only until the next ReadMessage.
bool lock_free_fifo::ReadMessage(const uint8_t*& body, int& length) {
  const int r = m_read.load(std::memory_order_relaxed);
  const int w = m_write.load(std::memory_order_acquire);
  if (r == w) return false;
  const int used = Used(r, w);
  uint8_t len[4];
  for (int i = 0; i < 4; ++i) len[i] = m_buffer[(r + i) % m_size];
  const int32_t n = int32_t(uint32_t(len[0]) | uint32_t(len[1]) << 8 | uint32_t(len[2]) << 16 | uint32_t(len[3]) << 24);
  if (used < 4 || n < 0 || n > used - 4) {
    // Cannot happen with whole-message publishing; never read garbage.
    m_read.store(w, std::memory_order_release);
    return false;
  }
  const int start = (r + 4) % m_size;
  const int first = std::min<int>(n, m_size - start);
  std::memcpy(m_read_buffer.data(), &m_buffer[start], first);
  if (first < n) std::memcpy(m_read_buffer.data() + first, &m_buffer[0], n - first);
  // The index may move only after both copies: from here on the writer can reuse these bytes.
  m_read.store((start + n) % m_size, std::memory_order_release);
  body = m_read_buffer.data();
  length = n;
  return true;
}

void dsp_to_ui_que::Notify() {
  if (m_app) m_app->OnDspQueueWritten();
}

void dsp_to_ui_que::OnFull() {
  if (m_app) m_app->OnDspQueueOverflow();
}

// --- streams ---

void my_output_stream::WriteInt32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  Write(b, 4);
}

void my_output_stream::WriteFloat(float v) {
  int32_t i;
  std::memcpy(&i, &v, 4);
  WriteInt32(i);
}

void my_output_stream::WriteString(const std::string& text) {
  // Every Windows-1252 character is one UTF-16 unit: converted a character
  // at a time, with no heap call (the audio thread writes texts too).
  WriteInt32(static_cast<int32_t>(text.size() + 1));
  for (char ch : text) {
    const char16_t c = platform::Cp1252ToUnicode(static_cast<unsigned char>(ch));
    const uint8_t b[2] = {uint8_t(c), uint8_t(c >> 8)};
    Write(b, 2);
  }
  const uint8_t terminator[2] = {0, 0};
  Write(terminator, 2);
}

my_msg_que_output_stream::my_msg_que_output_stream(lock_free_fifo* fifo, int32_t handle, int32_t msgId) : m_fifo(fifo) {
  m_fifo->BeginMessage();
  WriteInt32(handle);
  WriteInt32(msgId);
}

my_msg_que_output_stream::~my_msg_que_output_stream() {
  if (!m_sent) m_fifo->AbortMessage();
}

void my_msg_que_output_stream::Write(const void* bytes, int length) { m_fifo->Put(bytes, length); }

bool my_msg_que_output_stream::Send() {
  m_sent = true;
  return m_fifo->Commit();
}

int32_t my_input_stream::ReadInt32() {
  uint8_t b[4];
  Read(b, 4);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

float my_input_stream::ReadFloat() {
  int32_t i = ReadInt32();
  float f;
  std::memcpy(&f, &i, 4);
  return f;
}

std::string my_input_stream::ReadString() {
  std::string text;
  ReadStringInto(text);
  return text;
}

void my_input_stream::ReadStringInto(std::string& out) { ReadStringBodyInto(ReadInt32(), out); }

void my_input_stream::ReadStringBodyInto(int32_t count, std::string& out) {
  out.clear();
  const int available = Remaining() / 2;
  if (count < 0) count = 0;
  if (count > available) count = available;
  // Converted a piece at a time through a small buffer on the stack.
  char16_t units[256];
  // held is 1 when the last unit of a piece moves to the front of the next. 300 units go as 256
  // and 44, or as 255 and 45 if the 256th is a high surrogate.
  size_t held = 0;
  while (count > 0 || held > 0) {
    size_t n = held;
    for (; count > 0 && n < std::size(units); --count) {
      uint8_t b[2];
      Read(b, 2);
      units[n++] = char16_t(b[0] | (b[1] << 8));
    }
    // A high surrogate that ends a full piece waits for its partner.
    held = count > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF ? 1 : 0;
    n -= held;
    platform::AppendUtf16AsCp1252(out, std::u16string_view(units, n));
    if (held) units[0] = units[n];
  }
  // Trailing NULs (a fixed-size field written whole) are not text.
  while (!out.empty() && out.back() == '\0') out.pop_back();
}

void my_msg_que_input_stream::Read(void* bytes, int length) {
  if (length <= 0) return;
  uint8_t* dst = static_cast<uint8_t*>(bytes);
  const int n = std::min(length, m_length - m_pos);
  if (n > 0) {
    std::memcpy(dst, m_data + m_pos, n);
    m_pos += n;
  }
  if (n < length) {
    std::memset(dst + (n > 0 ? n : 0), 0, length - (n > 0 ? n : 0));
    m_overrun = true;
  }
}

// --- refresh queue ---

RefreshQueue::RefreshQueue(int capacity) {
  // Rounded up to a power of two so that pos & m_mask picks the cell: a capacity of 5 gives 8
  // cells and mask 7.
  uint64_t n = 2;
  while (n < static_cast<uint64_t>(capacity)) n <<= 1;
  m_cells = new Cell[n];
  for (uint64_t i = 0; i < n; ++i) {
    // seq tells whose turn a cell is: equal to a position, it is free for that push; one more, it
    // is filled for that pop. With 4 cells, cell 1 goes from 1 to 2 on push and to 5 on pop, ready
    // for position 5.
    m_cells[i].seq.store(i, std::memory_order_relaxed);
    m_cells[i].item = nullptr;
  }
  m_mask = n - 1;
}

RefreshQueue::~RefreshQueue() { delete[] m_cells; }

bool RefreshQueue::Push(Refreshable* r) {
  uint64_t pos = m_enqueue.load(std::memory_order_relaxed);
  for (;;) {
    Cell& c = m_cells[pos & m_mask];
    const uint64_t seq = c.seq.load(std::memory_order_acquire);
    const int64_t diff = static_cast<int64_t>(seq) - static_cast<int64_t>(pos);
    if (diff == 0) {
      // Winning the exchange reserves the cell, but Pop accepts it only after the release store of
      // seq. On failure pos holds the current value and the loop tries again.
      if (m_enqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        c.item = r;
        c.seq.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;
    } else {
      pos = m_enqueue.load(std::memory_order_relaxed);
    }
  }
}

bool RefreshQueue::Pop(Refreshable*& r) {
  uint64_t pos = m_dequeue.load(std::memory_order_relaxed);
  for (;;) {
    Cell& c = m_cells[pos & m_mask];
    const uint64_t seq = c.seq.load(std::memory_order_acquire);
    const int64_t diff = static_cast<int64_t>(seq) - static_cast<int64_t>(pos + 1);
    if (diff == 0) {
      if (m_dequeue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        r = c.item;
        c.seq.store(pos + m_mask + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;
    } else {
      pos = m_dequeue.load(std::memory_order_relaxed);
    }
  }
}

bool RefreshQueue::Add(Refreshable* r) {
  if (!r) return false;
  if (r->m_refresh_queued.exchange(true, std::memory_order_acq_rel)) return true;
  if (Push(r)) return true;
  // Left set, the flag would make later calls report the object as queued without pushing it.
  r->m_refresh_queued.store(false, std::memory_order_release);
  return false;
}

void RefreshQueue::RefreshAll() {
  Refreshable* r;
  while (Pop(r)) {
    // The flag falls before Refresh, so a request made while it runs queues the object again
    // instead of being lost. An object must outlive its entry, as the queue holds raw pointers.
    r->m_refresh_queued.store(false, std::memory_order_release);
    r->Refresh();
  }
}

void RefreshQueue::Clear() {
  Refreshable* r;
  while (Pop(r)) r->m_refresh_queued.store(false, std::memory_order_release);
}

void MyThreadSafeString::Reserve(size_t capacity) {
  for (Slot& s : m_slots) {
    s.bytes = std::make_unique<char[]>(capacity > 0 ? capacity : 1);
    s.length = 0;
  }
  m_capacity = capacity;
}

// At first slots 0, 1 and 2 are back, middle and front. One Set leaves back 1 and middle 0 |
// kFresh = 4; the next Get takes 0 as front and leaves 2 in the middle. A second Set before a Get
// takes the unread slot back for reuse.
void MyThreadSafeString::Set(const std::string& text) {
  if (m_capacity == 0) return;
  Slot& s = m_slots[m_back];
  s.length = std::min(text.size(), m_capacity);
  std::memcpy(s.bytes.get(), text.data(), s.length);
  // Publish the filled slot; the writer goes on with the one that waited.
  m_back = m_middle.exchange(m_back | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

std::string MyThreadSafeString::Get() const {
  if (m_capacity == 0) return std::string();
  // Without kFresh the middle slot holds nothing newer than the front one, so swapping then would
  // bring back an older text.
  if (m_middle.load(std::memory_order_acquire) & kFresh)
    m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & ~kFresh;
  const Slot& s = m_slots[m_front];
  return std::string(s.bytes.get(), s.length);
}
