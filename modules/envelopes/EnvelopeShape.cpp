/*
 * Holds the envelope as a list of points, maps it to the drawing area and hands its tables to the
 * audio thread. EnvelopeShape converts between patch text, points and playable records, and keeps
 * the indices of the current and the sustain segment valid through edits. EnvelopeView converts
 * between time and pixels for a given span and offset. EnvelopeShapeList owns the posted tables
 * and uses reference counts to decide how long an older one must stay.
 */
#include "modules/envelopes/EnvelopeShape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tw {

namespace {

// strtod over the characters [b, e): leading blanks skipped, reading stops
// at the first character that does not fit; nothing readable gives 0. The
// number is copied so that strtod cannot run past the field.
float ReadNumber(const std::string& text, size_t b, size_t e) {
  // Also covers a comma standing before the opening bracket, where the field's start lies beyond
  // its end.
  if (e <= b) return 0.0f;
  char buf[64];
  const size_t n = std::min(e - b, sizeof(buf) - 1);
  text.copy(buf, n, b);
  buf[n] = '\0';
  return static_cast<float>(std::strtod(buf, nullptr));
}

}  // namespace

void EnvelopeShape::Parse(const std::string& text) {
  // The selection survives a new parse by index, so rewriting the text after an edit does not lose
  // it. With no selection the first segment is taken; if the new text has too few segments, none
  // is current.
  const int keep = m_current < 0 ? 0 : m_current;
  m_segs.clear();
  m_current = m_sustain = -1;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('(', pos);
    const size_t comma = text.find(',', pos);
    const size_t close = text.find(')', pos);
    // A group ends at its closing bracket, and text after the last one is ignored.
    // "(0.5,1)S(1.5,0.2)(2,0)" gives three segments with sustain at index 1.
    if (close == std::string::npos || close == pos) break;
    EnvelopeSegment s;
    // A field missing from the group reads as 0.
    const bool haveOpen = open != std::string::npos && open < close;
    const bool haveComma = comma != std::string::npos && comma < close;
    const size_t tb = haveOpen ? open + 1 : pos;
    s.time = haveComma ? ReadNumber(text, tb, comma) : 0.0f;
    s.level = haveComma ? ReadNumber(text, comma + 1, close) : 0.0f;
    m_segs.push_back(s);
    const int index = Count() - 1;
    if (index == keep) m_current = index;
    // The mark counts only as the first character of its group, which is where Print() puts it.
    if (text[pos] == 'S') m_sustain = index;
    pos = close + 1;
  }
}

std::string EnvelopeShape::Print() const {
  std::string out;
  char buf[96];
  for (int i = 0; i < Count(); ++i) {
    if (i == m_sustain) out += 'S';
    std::snprintf(buf, sizeof(buf), "(%f,%f)", double(m_segs[size_t(i)].time), double(m_segs[size_t(i)].level));
    out += buf;
  }
  return out;
}

std::vector<EnvelopeSegmentRecord> EnvelopeShape::BuildRecords() const {
  std::vector<EnvelopeSegmentRecord> r;
  r.reserve(m_segs.size() + 1);
  for (int i = 0; i < Count(); ++i) {
    const EnvelopeSegment& s = m_segs[size_t(i)];
    // The lower limit keeps the division below finite when two points share a time: a jump of 1
    // then gets a rate of about 10000. Going from level 0.2 at 1.0 to 0.8 at 1.5 gives 0.6 / 0.5 =
    // 1.2.
    const float duration = std::max(std::fabs(s.time - PrevTime(i)), 0.0001f);
    int32_t kind = EnvelopeSegmentRecord::PLAIN;
    if (i == m_sustain) kind = EnvelopeSegmentRecord::SUSTAIN;
    // Tested after sustain, so a last segment marked as sustain is still written as the end.
    if (i == Count() - 1) kind = EnvelopeSegmentRecord::END;
    r.push_back({s.level, std::fabs(s.level - PrevLevel(i)) / duration, kind});
  }
  // This closing record is added to an empty shape too, so the table has at least one entry.
  r.push_back({0.0f, 10.0f, EnvelopeSegmentRecord::END});
  return r;
}

bool EnvelopeShape::SetCurrent(int index) {
  if (index < 0 || index >= Count()) return false;
  m_current = index;
  return true;
}

void EnvelopeShape::StepCurrent(bool back) {
  if (m_current < 0) return;
  // At either end SetCurrent() refuses the index, so the selection stays put instead of wrapping
  // round.
  SetCurrent(m_current + (back ? -1 : 1));
}

void EnvelopeShape::MoveCurrent(float dt, float dl) {
  if (m_current < 0) return;
  const int i = m_current;
  EnvelopeSegment& s = m_segs[size_t(i)];
  const bool last = i == Count() - 1;
  // A positive dl lowers the level, matching pixel rows that count downwards. The last segment is
  // held at 0.
  s.level = last ? 0.0f : std::clamp(s.level - dl, -1.0f, 1.0f);
  float t = s.time + dt;
  // The time stays between the neighbours: with 1.0 before and 2.0 after, moving 1.8 by 0.5 stops
  // at 2.0. The lower limit is applied last and wins if the two conflict.
  t = std::min(t, last ? kLastTime : m_segs[size_t(i) + 1].time);
  s.time = std::max(t, PrevTime(i));
}

void EnvelopeShape::SetCurrentLevel(float level) {
  if (m_current < 0 || m_current == Count() - 1) return;
  m_segs[size_t(m_current)].level = level;
}

void EnvelopeShape::SetCurrentRate(float rate) {
  if (m_current < 0) return;
  // What is called a rate here is the time since the previous point: after a point at 1.0, a rate
  // of 0.25 puts this one at 1.25.
  m_segs[size_t(m_current)].time = PrevTime(m_current) + rate;
}

float EnvelopeShape::CurrentRate() const {
  return m_current < 0 ? 0.0f : m_segs[size_t(m_current)].time - PrevTime(m_current);
}

bool EnvelopeShape::DeleteCurrent() {
  if (m_current < 0 || m_current == Count() - 1) return false;
  const int i = m_current;
  m_segs.erase(m_segs.begin() + i);
  // The sustain mark follows its segment: with sustain at 3, deleting segment 1 moves it to 2, and
  // deleting segment 3 clears it.
  if (m_sustain == i)
    m_sustain = -1;
  else if (m_sustain > i)
    --m_sustain;
  // The segment that took the deleted one's place (never past the end: the
  // last segment is not deleted).
  m_current = std::min(i, Count() - 1);
  return true;
}

bool EnvelopeShape::InsertBeforeCurrent() {
  if (m_current < 0) return false;
  const int i = m_current;
  const EnvelopeSegment& s = m_segs[size_t(i)];
  EnvelopeSegment n;
  // The new point lies halfway along the existing line, so the curve keeps its form: between (1.0,
  // 0) and (2.0, 1.0) it is (1.5, 0.5). Both values are read before the insertion, which can
  // invalidate the reference s.
  n.time = (PrevTime(i) + s.time) * 0.5f;
  n.level = (PrevLevel(i) + s.level) * 0.5f;
  m_segs.insert(m_segs.begin() + i, n);
  // Both indices move up by one, so that they go on naming the same segments as before.
  if (m_sustain >= i) ++m_sustain;
  m_current = i + 1;
  return true;
}

void EnvelopeShape::ToggleSustain() {
  if (m_current < 0) return;
  m_sustain = m_sustain == m_current ? -1 : m_current;
}

int EnvelopeShape::HitTest(int x, int y, int w, int h, float span, float offset) const {
  // The offset is taken from the pointer, so the boxes can be computed as if the view began at
  // time 0. With w = h = 100 and a span of 10, a point at time 5 and level 0.5 is hit for x from
  // 47 to 53 and y from 22 to 28. Where boxes overlap, the lower index wins.
  const int px = static_cast<int>(float(x) - offset * float(w) / span);
  for (int i = 0; i < Count(); ++i) {
    const int left = static_cast<int>(float(w) * m_segs[size_t(i)].time / span - 3.0f);
    const int top = static_cast<int>(float(h) / 2.0f - m_segs[size_t(i)].level * float(h) / 2.0f - 3.0f);
    if (px >= left && px < left + 7 && y >= top && y < top + 7) return i;
  }
  return -1;
}

void EnvelopeView::SetSpan(float span) {
  if (!(span > kMinSpan)) span = kMinSpan;  // NaN too
  m_span = std::min(span, kMaxSpan);
}

void EnvelopeView::Pan(int dx, int w) {
  const float ww = float(Safe(w));
  // The limit is the time ten pixels stand for, so time 0 cannot be pulled further than that from
  // the left edge. With w = 100 and a span of 10, a drag of 30 pixels from offset 0 stops at 1.0.
  m_offset = std::min(m_offset + float(dx) * m_span / ww, m_span * 10.0f / ww);
}

std::vector<EnvelopeView::Tick> EnvelopeView::Ticks(int w, int& decimals) const {
  std::vector<Tick> ticks;
  decimals = 1;
  if (w < 1) return ticks;
  const double p = double(w) / double(m_span);
  double step = 0.1;
  if (p > 400.0) {
    step = 0.01;
    decimals = 2;
  }
  // Never more than one tick per two pixels.
  while (step * p < 2.0) step *= 10.0;
  // Labels fall on multiples of five ticks, roughly 50 pixels apart. At 100 pixels per time unit a
  // tick takes 10 pixels, so (5 + 3) / 5 = 1 and each fifth tick is labelled. Widely spaced ticks
  // give 0, which must become 1 because k % label divides by it.
  int label = 5 * ((static_cast<int>(50.0 / (step * p)) + 3) / 5);
  if (label < 1) label = 1;
  // Starts at the first tick inside the view and not before time 0. Counting k from time 0 keeps
  // labels on the same times while the view pans.
  long k = std::max(0L, static_cast<long>(std::ceil(-double(m_offset) / step)));
  ticks.reserve(static_cast<size_t>(w) / 2 + 2);
  for (;; ++k) {
    const double t = double(k) * step;
    const double x = (t + double(m_offset)) * p;
    if (x >= double(w)) break;
    if (x < 0.0) continue;  // rounding at the left edge
    ticks.push_back({static_cast<int>(x), k % 10 == 0 ? 4 : 2, k % label == 0, float(t)});
  }
  return ticks;
}

// Cleared before the members are destroyed, so that it does not point at a block already freed.
EnvelopeShapeList::~EnvelopeShapeList() { m_newest.store(nullptr); }

void EnvelopeShapeList::DropTakenPostings() {
  // Once a DSP module took a block, every DSP module that read an older one
  // has finished with that read (they all run on the one audio thread), so
  // older blocks need their posting reference no more.
  int taken = -1;
  for (int i = static_cast<int>(m_entries.size()) - 1; i >= 0; --i) {
    const Entry& e = m_entries[size_t(i)];
    // A count above the posting's own reference means a reader holds the block. With four posted
    // blocks at 1, 1, 2 and 1, the third is the newest taken and the first two lose their posting
    // reference.
    if (e.block->refcount.load() > (e.posted ? 1 : 0)) {
      taken = i;
      break;
    }
  }
  for (int i = 0; i < taken; ++i) {
    Entry& e = m_entries[size_t(i)];
    if (e.posted) {
      e.block->refcount.fetch_sub(1);
      e.posted = false;
    }
  }
}

void EnvelopeShapeList::ForgetDsp() {
  for (Entry& e : m_entries) {
    // The flag makes sure that a posting reference is given back once, whether here or in
    // DropTakenPostings().
    if (e.posted) e.block->refcount.fetch_sub(1);
    e.posted = false;
  }
}

EnvelopeSegmentBlock* EnvelopeShapeList::Post(std::vector<EnvelopeSegmentRecord> records) {
  DropTakenPostings();
  // Keep the two newest and every block still referenced.
  const size_t n = m_entries.size();
  // Entries may move to another vector without disturbing readers: the block sits on the heap, and
  // moving the records keeps their buffer, so the published pointers stay valid.
  std::vector<Entry> kept;
  kept.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) {
    Entry& e = m_entries[i];
    if (i + 2 >= n || e.block->refcount.load() > 0) kept.push_back(std::move(e));
  }
  Entry e;
  e.records = std::move(records);
  e.block = std::make_unique<EnvelopeSegmentBlock>();
  e.block->records = e.records.data();
  e.block->count = static_cast<int32_t>(e.records.size());
  e.block->refcount.store(1);
  e.posted = true;
  EnvelopeSegmentBlock* b = e.block.get();
  kept.push_back(std::move(e));
  m_entries = std::move(kept);
  // Stored last with release order, so a thread that loads the pointer with acquire order sees the
  // finished block. Until then the previous newest block stays published, and it is among the two
  // kept above. The list still owns the block it returns.
  m_newest.store(b, std::memory_order_release);
  return b;
}

}  // namespace tw
