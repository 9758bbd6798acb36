/*
 * Passes heap blocks to the audio thread by address and takes them back for deletion elsewhere.
 * Send records a block in m_held, which owns it from then on; WriteHandOver and ReadHandOver carry
 * its address through a byte stream. Return pushes the used block onto a lock-free list, and the
 * next Send, Collect or the destructor deletes it under the mutex.
 */
#include "engine/master/HandOver.h"

#include <algorithm>
#include <cstring>

#include "engine/master/lock_free_fifo.h"

namespace tw {

HandOver::~HandOver() {
  std::lock_guard<std::mutex> lock(m_mutex);
  CollectLocked();
  for (HandOverBlock* b : m_held) delete b;
  m_held.clear();
}

HandOverBlock* HandOver::Send(std::unique_ptr<HandOverBlock> block) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CollectLocked();
  // Recorded before release, so the unique_ptr still owns the block if push_back throws.
  m_held.push_back(block.get());
  return block.release();
}

void HandOver::Cancel(HandOverBlock* block) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = std::find(m_held.begin(), m_held.end(), block);
  if (it == m_held.end()) return;
  m_held.erase(it);
  delete block;
}

void HandOver::Return(HandOverBlock* block) {
  if (!block) return;
  HandOverBlock* head = m_returned.load(std::memory_order_relaxed);
  // A failed exchange reloads head, so the link is set again on each try. Release order makes the
  // link visible to the acquire exchange in CollectLocked.
  do {
    block->m_next_returned = head;
  } while (!m_returned.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

void HandOver::Collect() {
  std::lock_guard<std::mutex> lock(m_mutex);
  CollectLocked();
}

size_t HandOver::HeldCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_held.size();
}

void HandOver::CollectLocked() {
  // The whole list at once: the audio thread keeps pushing onto a new one.
  HandOverBlock* b = m_returned.exchange(nullptr, std::memory_order_acquire);
  while (b) {
    // Read first, because the block may be deleted below.
    HandOverBlock* next = b->m_next_returned;
    auto it = std::find(m_held.begin(), m_held.end(), b);
    if (it != m_held.end()) {
      m_held.erase(it);
      delete b;
    }
    b = next;
  }
}

TextBlock::TextBlock(std::string t, size_t spares, size_t room)
    : text(std::move(t)), m_spares(spares), m_room(std::max(room, text.size())) {
  for (std::string& s : m_spares) s.reserve(m_room);
}

bool TextBlock::Grow(std::string& holder) {
  if (holder.capacity() >= m_room) return true;
  if (m_next_spare >= m_spares.size()) return false;
  std::string& spare = m_spares[m_next_spare++];
  spare.assign(holder);  // fits: the spare has more room than the holder
  // The holder's old buffer goes into the spare and is freed with the block, so growing costs no
  // heap call here. Each spare serves once.
  holder.swap(spare);
  return true;
}

void WriteHandOver(my_output_stream& out, const HandOverBlock* block) {
  // ReadHandOver reads the address alone, so its caller must have consumed this tag already.
  out.WriteInt32(kHandOverText);
  const auto address = reinterpret_cast<uintptr_t>(block);
  uint8_t bytes[sizeof address];
  std::memcpy(bytes, &address, sizeof address);
  out.Write(bytes, static_cast<int>(sizeof bytes));
}

HandOverBlock* ReadHandOver(my_input_stream& in) {
  uintptr_t address = 0;
  if (in.Remaining() < static_cast<int>(sizeof address)) return nullptr;
  uint8_t bytes[sizeof address];
  in.Read(bytes, static_cast<int>(sizeof bytes));
  std::memcpy(&address, bytes, sizeof address);
  return reinterpret_cast<HandOverBlock*>(address);
}

}  // namespace tw
