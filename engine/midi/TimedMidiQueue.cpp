#include "engine/midi/TimedMidiQueue.h"

namespace tw {

void TimedMidiQueue::SetCapacity(size_t capacity) {
  m_capacity = std::max<size_t>(capacity, 1);
  const size_t batch = (m_capacity + 3) / 4;
  // The queue's own entries are swapped with the merge's: both hold the
  // queue and a batch.
  m_entries.assign(m_capacity + batch, Entry{});
  m_merged.assign(m_capacity + batch, Entry{});
  m_ranks.assign(m_capacity + batch, 0);
  m_batch.assign(batch, Entry{});
  m_keys.assign(batch, 0);
  if (!m_tables) m_tables = std::make_unique<RankTables>();
  m_head = m_count = m_batchCount = 0;
}

void TimedMidiQueue::MergeBatch() const {
  const size_t batch = m_batchCount;
  m_batchCount = 0;
  // Times are compared as distances from one queued time (all lie within
  // 2^31 samples of it), made unsigned so that they sort as numbers.
  const uint32_t base = m_count ? m_entries[m_head].time : m_batch[0].time;
  auto key = [base](uint32_t time) { return uint32_t(ClockDiff(time, base)) ^ 0x80000000u; };
  // The batch in time order, those of one sample in the order they came.
  bool ordered = true;
  for (size_t i = 0; i < batch; ++i) {
    m_keys[i] = uint64_t(key(m_batch[i].time)) << 32 | i;
    if (i > 0 && m_keys[i] < m_keys[i - 1]) ordered = false;
  }
  if (!ordered) std::sort(m_keys.begin(), m_keys.begin() + std::ptrdiff_t(batch));
  // Merged after the queued messages of the same sample, which came first.
  const size_t size = m_entries.size();
  size_t a = 0, b = 0, n = 0;
  while (a < m_count && b < batch) {
    const Entry& queued = m_entries[(m_head + a) % size];
    if (key(queued.time) <= uint32_t(m_keys[b] >> 32)) {
      m_merged[n++] = queued;
      ++a;
    } else {
      m_merged[n++] = m_batch[uint32_t(m_keys[b++])];
    }
  }
  for (; a < m_count; ++a) m_merged[n++] = m_entries[(m_head + a) % size];
  for (; b < batch; ++b) m_merged[n++] = m_batch[uint32_t(m_keys[b])];
  if (n > m_capacity) n = DropByRank(n);
  std::swap(m_entries, m_merged);
  m_head = 0;
  m_count = n;
}

size_t TimedMidiQueue::DropByRank(size_t n) const {
  uint8_t* ranks = m_ranks.data();
  RankForDrop(m_merged.data(), n, ranks, *m_tables);
  size_t counts[kEnding + 1] = {};
  for (size_t i = 0; i < n; ++i) ++counts[ranks[i]];
  // Every rank below `cut` goes; of rank `cut`, the latest `left`.
  size_t left = n - m_capacity;
  int cut = kMoot;
  while (cut < kEnding && counts[cut] <= left) left -= counts[cut++];
  constexpr uint8_t kGone = 0xFF;
  for (size_t i = n; i-- > 0;) {
    if (ranks[i] < cut) {
      ranks[i] = kGone;
    } else if (ranks[i] == cut && left > 0) {
      ranks[i] = kGone;
      --left;
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i)
    if (ranks[i] != kGone) m_merged[kept++] = m_merged[i];
  m_lost += n - kept;
  return kept;
}

void TimedMidiQueue::RankForDrop(const Entry* entries, size_t n, uint8_t* ranks, RankTables& t) {
  // Backward: which message a later one makes moot, and which note-on a
  // note-off of its key follows.
  t.laterValue.fill(0);
  t.laterBank.fill(0);
  t.laterNoteOff.fill(0);
  for (size_t i = n; i-- > 0;) {
    const int32_t message = entries[i].message;
    const int channel = message & 0x0F;
    const int data1 = (message >> 8) & 0x7F;
    if (const int ending = SoundEndingKey(message); ending >= 0) {
      if (ending < 16 * 128) t.laterNoteOff[size_t(ending)] = 1;
      ranks[i] = kEnding;
      continue;
    }
    uint8_t rank = kOther;
    if (const int value = ValueControllerKey(message); value >= 0) {
      if (t.laterValue[size_t(value)]) rank = kMoot;
      t.laterValue[size_t(value)] = 1;
    } else {
      switch (message & 0xF0) {
        case 0xB0:
          if (data1 == 0 || data1 == 32) {
            uint8_t& later = t.laterBank[size_t(channel * 2 + (data1 == 32))];
            if (later) rank = kMoot;
            later = 1;
          }
          break;
        case 0xC0: t.laterBank[size_t(channel * 2)] = t.laterBank[size_t(channel * 2 + 1)] = 0; break;
        case 0x90:
          if (t.laterNoteOff[size_t(channel * 128 + data1)]) rank = kShortNoteOn;
          break;
        default: break;
      }
    }
    ranks[i] = rank;
  }
  // Forward: runs of messages of one effect that ends sound. A run is
  // broken, among all the messages, by one that undoes that effect (a
  // note-on of the key for a note-off, any note-on of the channel for all
  // notes or sound off, a pedal pressed for a pedal released, any channel
  // message for reset all controllers); among the sound-ending messages
  // alone, by nothing.
  constexpr uint8_t kAfter = 0x10, kBefore = 0x20, kAfterAlone = 0x40, kBeforeAlone = 0x80;
  t.lastEnding.fill(-1);
  t.lastNoteOn.fill(-1);
  t.lastChannelNoteOn.fill(-1);
  t.lastPedalDown.fill(-1);
  t.lastChannelOther.fill(-1);
  for (size_t i = 0; i < n; ++i) {
    const int32_t message = entries[i].message;
    const int status = message & 0xFF;
    const int channel = status & 0x0F;
    const int data1 = (message >> 8) & 0x7F;
    const int ending = SoundEndingKey(message);
    const auto index = int32_t(i);
    if (ending < 0) {
      if (status < 0x80 || status >= 0xF0) continue;
      t.lastChannelOther[size_t(channel)] = index;
      if ((status & 0xF0) == 0x90) {
        t.lastNoteOn[size_t(channel * 128 + data1)] = index;
        t.lastChannelNoteOn[size_t(channel)] = index;
      } else if ((status & 0xF0) == 0xB0 && (data1 == 64 || data1 == 66 || data1 == 67 || data1 == 69)) {
        t.lastPedalDown[size_t(channel)] = index;
      }
      continue;
    }
    int32_t undone = -1;
    if (ending < 16 * 128) {
      undone = t.lastNoteOn[size_t(ending)];
    } else {
      switch ((ending - 16 * 128) % kSoundEndingKinds) {
        case 4:
        case 6: undone = t.lastChannelNoteOn[size_t(channel)]; break;
        case 5: undone = t.lastChannelOther[size_t(channel)]; break;
        default: undone = t.lastPedalDown[size_t(channel)]; break;
      }
    }
    const int32_t previous = t.lastEnding[size_t(ending)];
    if (previous >= 0) {
      ranks[i] |= kAfterAlone;
      ranks[previous] |= kBeforeAlone;
      if (undone < previous) {
        ranks[i] |= kAfter;
        ranks[previous] |= kBefore;
      }
    }
    t.lastEnding[size_t(ending)] = index;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t r = ranks[i];
    if (r < kAfter) continue;
    if ((r & (kAfter | kBefore)) == (kAfter | kBefore))
      ranks[i] = kMoot;
    else if ((r & (kAfterAlone | kBeforeAlone)) == (kAfterAlone | kBeforeAlone))
      ranks[i] = kEndingBetween;
    else
      ranks[i] = kEnding;
  }
}

}  // namespace tw
