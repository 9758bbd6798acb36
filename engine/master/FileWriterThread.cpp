/*
 * Moves bytes through a ring to a file: Push copies them in and advances m_head, Drain writes them
 * out and advances m_tail. Each index has a single writing thread, whose release store pairs with
 * the other side's acquire load to publish new bytes or freed room. The indexes count up without
 * wrapping at the capacity; the modulo gives the place in the ring.
 */
#include "engine/master/FileWriterThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/classlib/CFile.h"

namespace tw {

FileWriterThread::FileWriterThread(CFile& file, size_t capacity)
    : m_file(file), m_capacity(capacity ? capacity : 1), m_ring(m_capacity) {
  m_thread = std::thread([this] { Run(); });
}

bool FileWriterThread::Push(const uint8_t* bytes, size_t n) {
  const size_t head = m_head.load(std::memory_order_relaxed);
  const size_t tail = m_tail.load(std::memory_order_acquire);
  if (m_capacity - (head - tail) < n) return false;
  // With capacity 10, head 18 and tail 12, 4 bytes are free; pushing 4 puts 2 at offset 8 and 2 at
  // offset 0.
  const size_t at = head % m_capacity;
  const size_t first = std::min(n, m_capacity - at);
  std::memcpy(m_ring.data() + at, bytes, first);
  std::memcpy(m_ring.data(), bytes + first, n - first);
  m_head.store(head + n, std::memory_order_release);
  return true;
}

void FileWriterThread::Finish() {
  if (!m_thread.joinable()) return;
  m_stop.store(true, std::memory_order_release);
  m_thread.join();
}

void FileWriterThread::Run() {
  for (;;) {
    // Read before draining, so that bytes pushed before Finish set the flag are still written by
    // the last pass.
    const bool stopping = m_stop.load(std::memory_order_acquire);
    Drain();
    if (stopping) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void FileWriterThread::Drain() {
  const size_t head = m_head.load(std::memory_order_acquire);
  size_t tail = m_tail.load(std::memory_order_relaxed);
  while (tail != head) {
    const size_t at = tail % m_capacity;
    const size_t n = std::min(head - tail, m_capacity - at);
    // After a failed write the tail still advances, so Push keeps finding room.
    if (!m_failed.load(std::memory_order_relaxed)) {
      try {
        m_file.Write(m_ring.data() + at, static_cast<UINT>(n));
      } catch (...) {
        m_failed.store(true, std::memory_order_release);
      }
    }
    tail += n;
    m_tail.store(tail, std::memory_order_release);
  }
}

}  // namespace tw
