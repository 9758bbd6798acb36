#include "platform/win/MessageSink.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
std::deque<PendingMessage> g_pending;
size_t g_dropped = 0;
std::atomic<bool> g_echo{true};

// Windows-1252 bytes 0x80..0x9F map to these code points; the rest of the
// upper half is Latin-1.
constexpr char16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

std::string ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const unsigned cp = c < 0x80 ? c : (c < 0xA0 ? kHigh[c - 0x80] : c);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace

void MessageSink::Post(std::string text, std::string caption, unsigned flags) {
  if (g_echo.load(std::memory_order_relaxed)) {
    const std::string line = caption.empty() ? ToUtf8(text) : ToUtf8(caption) + ": " + ToUtf8(text);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_pending.size() >= kMaxPending) {
    g_pending.pop_front();
    ++g_dropped;
  }
  g_pending.push_back(PendingMessage{std::move(text), std::move(caption), flags});
}

std::vector<PendingMessage> MessageSink::Drain() {
  std::lock_guard<std::mutex> lock(g_mutex);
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
