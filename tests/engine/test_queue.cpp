// Message queues: whole-message framing, text layout, full rings, skipping
// undeliverable messages, and a writer and a reader thread.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "EngineFixture.h"
#include "engine/master/lock_free_fifo.h"

using namespace tw::test;

namespace {
// Copies the body out, so the result can be compared after further queue calls. An empty vector
// stands for "no message", which a zero-length body would also give.
std::vector<uint8_t> ReadOne(lock_free_fifo& f) {
  const uint8_t* body;
  int len;
  if (!f.ReadMessage(body, len)) return {};
  return std::vector<uint8_t>(body, body + len);
}

// OnFull only counts here and frees nothing, so a message that found no room still finds none
// afterwards.
class CountingFifo : public lock_free_fifo {
public:
  using lock_free_fifo::lock_free_fifo;
  void OnFull() override { ++full; }
  void Notify() override { ++notified; }
  int full = 0;
  int notified = 0;
};
}  // namespace

TEST(MessageQueue, NotiIdAndTextLayout) {
  EXPECT_EQ(NotiMessageId(), 0x6E6F7469);
  lock_free_fifo f(256, false);
  my_msg_que_output_stream s(&f, 7, NotiMessageId());
  s.WriteString("abc");
  ASSERT_TRUE(s.Send());
  // Integers go out lowest byte first: handle 7, then the id 0x6E6F7469 as 69 74 6F 6E. The text
  // count 4 is in characters and includes the terminator; each character takes two bytes, so the
  // body is 4 + 4 + 4 + 8 = 20 bytes.
  const std::vector<uint8_t> expect = {7, 0, 0, 0, 0x69, 0x74, 0x6F, 0x6E, 4, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0};
  EXPECT_EQ(ReadOne(f), expect);
  EXPECT_TRUE(f.IsEmpty());
}

TEST(MessageQueue, HoldsSizeMinusOneBytesAndDropsWholeMessages) {
  CountingFifo f(4096, false);
  std::vector<uint8_t> body(4091, 0xAB);  // 4 length bytes + 4091 = 4095
  f.BeginMessage();
  f.Put(body.data(), 4091);
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(f.UsedBytes(), 4095);
  // The ring is full: a further message finds no room, the owner is told,
  // and the message is dropped whole.
  my_msg_que_output_stream s(&f, 1, 2);
  EXPECT_FALSE(s.Send());
  EXPECT_EQ(f.full, 1);
  EXPECT_EQ(f.DroppedMessages(), 1);
  // The first message must come back unchanged, which shows that the refused one left no partial
  // bytes behind it.
  EXPECT_EQ(ReadOne(f), body);
  EXPECT_TRUE(f.IsEmpty());
  // A message larger than the ring can ever hold is refused without waiting.
  std::vector<uint8_t> huge(4092, 1);
  // With its 4 length bytes this needs 4096, one more than the ring can hold even when empty.
  f.BeginMessage();
  f.Put(huge.data(), 4092);
  EXPECT_FALSE(f.Commit());
  EXPECT_TRUE(f.IsEmpty());
}

TEST(MessageQueue, DspToUiWriterNeverWaitsAndTellsTheApplication) {
  struct App : TestApp {
    void OnDspQueueWritten() override { ++written; }
    void OnDspQueueOverflow() override { ++overflow; }
    int written = 0, overflow = 0;
  } app;
  dsp_to_ui_que q(&app);
  // Counting length bytes, the two messages need 9004 and 2004. The test therefore depends on the
  // queue holding at least 9004 bytes but fewer than 11008.
  std::vector<uint8_t> body(9000, 3);
  q.BeginMessage();
  q.Put(body.data(), 9000);
  EXPECT_TRUE(q.Commit());
  const auto t0 = std::chrono::steady_clock::now();
  q.BeginMessage();
  q.Put(body.data(), 2000);
  EXPECT_FALSE(q.Commit());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  EXPECT_EQ(app.written, 1);
  EXPECT_EQ(app.overflow, 1);
}

TEST(MessageQueue, MessagesWrapAroundTheEndOfTheBuffer) {
  lock_free_fifo f(64, false);
  // Each message takes 14 bytes, so the fifth starts at offset 56 and crosses the end of the
  // 64-byte buffer. The reader must still get its body in one contiguous piece.
  for (int round = 0; round < 20; ++round) {
    std::vector<uint8_t> body(10);
    for (int i = 0; i < 10; ++i) body[i] = uint8_t(round * 10 + i);
    f.BeginMessage();
    f.Put(body.data(), 10);
    ASSERT_TRUE(f.Commit());
    ASSERT_EQ(ReadOne(f), body) << "round " << round;
  }
}

TEST(MessageQueue, WaitingWriterSucceedsWhenTheReaderMakesRoom) {
  CountingFifo f(64, true);
  // This leaves 63 - 54 = 9 bytes free, while the second message needs 24, so its Commit depends
  // on the reader. The reader's sleep makes it likely that the writer is already waiting.
  std::vector<uint8_t> body(50, 1);
  f.BeginMessage();
  f.Put(body.data(), 50);
  ASSERT_TRUE(f.Commit());
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ReadOne(f);
  });
  f.BeginMessage();
  f.Put(body.data(), 20);
  EXPECT_TRUE(f.Commit());
  reader.join();
  // A wait that ends in success must not be reported as a full queue.
  EXPECT_EQ(f.full, 0);
}

TEST(MessageQueue, ReadsStopAtTheMessageEnd) {
  const uint8_t body[] = {0xFF, 0xFF, 0xFF, 0x7F, 'x', 0};  // a text count far beyond the message
  my_msg_que_input_stream in(body, sizeof body);
  EXPECT_EQ(in.ReadString(), "x");
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_EQ(in.ReadInt32(), 0);
  EXPECT_TRUE(in.Overrun());
}

TEST(MessageQueue, MasterSkipsMessagesToUnknownHandles) {
  Graph g(128);
  auto* rec = g.Add<Recorder>();
  g.Start();
  g.master->RegisterMessageTarget(rec, 5);
  // An unknown handle with a payload that looks like a message header.
  my_msg_que_output_stream junk(g.master->GetUiQueue(), 12345, NotiMessageId());
  // The payload repeats 5, the registered handle. If only the header were skipped, these words
  // would be taken for messages to the recorder.
  for (int i = 0; i < 8; ++i) junk.WriteInt32(5);
  junk.Send();
  // A truncated "noti" to a known target: the missing fields read as 0.
  my_msg_que_output_stream shortMsg(g.master->GetUiQueue(), 5, NotiMessageId());
  shortMsg.WriteInt32(0);
  shortMsg.Send();
  rec->SendNotification(3, 4);
  g.master->ProcessSamples(128);
  // Just the complete notification is recorded, so neither bad message blocks or corrupts the one
  // queued behind them.
  ASSERT_EQ(rec->notifications.size(), 1u);
  EXPECT_EQ(rec->notifications[0], std::make_pair(3, 4));
  EXPECT_TRUE(g.master->GetUiQueue()->IsEmpty());
}

TEST(MessageQueue, RunningEngineNeverHandlesMessagesOnTheWritersThread) {
  Graph g(128);
  auto* rec = g.Add<Recorder>();
  g.Start();
  g.master->RegisterMessageTarget(rec, 5);
  rec->SendNotification(1, 0);
  EXPECT_TRUE(rec->notifications.empty());
  // Servicing the queue from this thread must neither deliver the notification nor lose it: the
  // next ProcessSamples call still has to hand it over.
  g.master->ServiceOneMessage();  // the full-queue fallback
  EXPECT_TRUE(rec->notifications.empty());
  g.master->ProcessSamples(16);
  EXPECT_EQ(rec->notifications.size(), 1u);
}

namespace {
// Keeps the writer going without sleeping: waits (yielding) until the reader
// has made room.
class SpinningFifo : public lock_free_fifo {
public:
  SpinningFifo() : lock_free_fifo(4096, false) {}
  // Returns once at most 2048 bytes are in use, ample for the largest message here: 4 length
  // bytes, 4 for the sequence number and 47 of payload.
  void OnFull() override {
    while (UsedBytes() > Size() / 2) std::this_thread::yield();
  }
};
}  // namespace

TEST(MessageQueue, TwoThreadsExchangeAMillionMessagesIntact) {
  const int kMessages = 1000000;
  SpinningFifo f;
  // Either thread can set this. The reader polls it, so a failed Commit ends its loop instead of
  // leaving it waiting for messages that never come.
  std::atomic<bool> failed{false};
  std::thread writer([&] {
    std::mt19937 rng(1);
    std::vector<uint8_t> payload(200);
    for (int seq = 0; seq < kMessages; ++seq) {
      // Lengths from 0 to 47 shift where messages meet the end of the buffer; the fixed seed
      // repeats the same lengths on each run.
      const int n = static_cast<int>(rng() % 48);
      // The content follows from the sequence number, so the reader can check it without shared
      // data: for seq 300, byte 2 is 302 mod 256 = 46.
      for (int i = 0; i < n; ++i) payload[i] = uint8_t(seq + i);
      f.BeginMessage();
      uint8_t head[4] = {uint8_t(seq), uint8_t(seq >> 8), uint8_t(seq >> 16), uint8_t(seq >> 24)};
      f.Put(head, 4);
      f.Put(payload.data(), n);
      if (!f.Commit()) {
        failed = true;
        return;
      }
    }
  });
  int expected = 0;
  while (expected < kMessages && !failed) {
    const uint8_t* body;
    int len;
    if (!f.ReadMessage(body, len)) {
      std::this_thread::yield();
      continue;
    }
    // Rebuilds the number from the lowest byte up: 1000 arrives as 232, 3, 0, 0, and 232 + 3 * 256
    // = 1000. Strict equality with the expected number catches lost, repeated and reordered
    // messages.
    const int seq = body[0] | body[1] << 8 | body[2] << 16 | body[3] << 24;
    if (seq != expected) {
      ADD_FAILURE() << "message " << expected << " arrived as " << seq;
      failed = true;
      break;
    }
    for (int i = 0; i < len - 4; ++i)
      if (body[4 + i] != uint8_t(seq + i)) {
        ADD_FAILURE() << "torn message " << seq;
        failed = true;
        break;
      }
    ++expected;
  }
  writer.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(expected, kMessages);
  EXPECT_EQ(f.DroppedMessages(), 0);
}

TEST(RefreshQueueTest, QueuesEachObjectOnceAndRefreshesInOrder) {
  struct R : Refreshable {
    void Refresh() override { ++count; }
    int count = 0;
  };
  RefreshQueue q(4);
  R a, b;
  EXPECT_TRUE(q.Add(&a));
  // Adding an object that is already queued still reports success, but the count of 1 below shows
  // it got no second entry.
  EXPECT_TRUE(q.Add(&a));
  EXPECT_TRUE(q.Add(&b));
  q.RefreshAll();
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(b.count, 1);
  q.Add(&a);
  // Clear discards the entry without refreshing, so the count stays at 1. It must also reset the
  // object's queued flag, which would otherwise claim a place the object no longer has.
  q.Clear();
  q.RefreshAll();
  EXPECT_EQ(a.count, 1);
  EXPECT_FALSE(a.m_refresh_queued);
}
