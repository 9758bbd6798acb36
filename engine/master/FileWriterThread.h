// FileWriterThread: writes the bytes the audio thread queues to a file on a
// thread of its own, so recording modules never touch the disk from the
// audio thread.
//
// The queue is a single-producer single-consumer ring of fixed capacity:
// Push (audio thread) never blocks or allocates and refuses what does not
// fit, whole; the thread drains it every few milliseconds. A failed write
// is remembered (Failed) and later bytes are dropped. Finish drains what is
// left and ends the thread; it and the constructor are not for the audio
// thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

class CFile;

namespace tw {

class FileWriterThread {
public:
  static constexpr size_t kDefaultCapacity = size_t(1) << 20;

  explicit FileWriterThread(CFile& file, size_t capacity = kDefaultCapacity);
  ~FileWriterThread() { Finish(); }
  FileWriterThread(const FileWriterThread&) = delete;
  FileWriterThread& operator=(const FileWriterThread&) = delete;

  // Audio thread: queues all n bytes, or nothing when they do not fit.
  bool Push(const uint8_t* bytes, size_t n);
  bool Failed() const { return m_failed.load(std::memory_order_acquire); }
  // Waits until everything queued is written, then ends the thread.
  void Finish();

private:
  void Run();
  void Drain();

  CFile& m_file;
  size_t m_capacity;
  std::vector<uint8_t> m_ring;
  std::atomic<size_t> m_head{0};
  std::atomic<size_t> m_tail{0};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_failed{false};
  std::thread m_thread;
};

}  // namespace tw
