/*
 * Collects messages from the posting threads in one process-wide list until Drain hands them over.
 * The mutex guards the list and the drop counter together, while the echo switch is a separate
 * atomic read without the lock.
 */
#include "platform/win/MessageSink.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/classlib/Text.h"

namespace platform {

namespace {

std::mutex g_mutex;
std::deque<PendingMessage> g_pending;
size_t g_dropped = 0;
std::atomic<bool> g_echo{true};

}  // namespace

void MessageSink::Post(std::string text, std::string caption, unsigned flags) {
  // The echo is written before the mutex is taken, so a slow stderr does not hold up threads that
  // drain or count.
  if (g_echo.load(std::memory_order_relaxed)) {
    const std::string line = caption.empty() ? Cp1252ToUtf8(text) : Cp1252ToUtf8(caption) + ": " + Cp1252ToUtf8(text);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  // With 64 messages waiting, the 65th pushes out the oldest.
  if (g_pending.size() >= kMaxPending) {
    g_pending.pop_front();
    ++g_dropped;
  }
  g_pending.push_back(PendingMessage{std::move(text), std::move(caption), flags});
}

std::vector<PendingMessage> MessageSink::Drain() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Moving leaves emptied strings behind in the deque, hence the clear that follows.
  std::vector<PendingMessage> out(std::make_move_iterator(g_pending.begin()), std::make_move_iterator(g_pending.end()));
  g_pending.clear();
  return out;
}

size_t MessageSink::PendingCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_pending.size();
}

size_t MessageSink::TakeDroppedCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  const size_t n = g_dropped;
  g_dropped = 0;
  return n;
}

void MessageSink::SetEchoToStderr(bool on) { g_echo.store(on, std::memory_order_relaxed); }

}  // namespace platform
