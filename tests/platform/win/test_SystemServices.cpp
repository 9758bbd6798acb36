// Random numbers, clock, thread ids, the denormal guard and message boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/DenormalGuard.h"
#include "platform/win/MessageSink.h"
#include "platform/win/Random.h"
#include "platform/win/Win32.h"

TEST(Random, FollowsTheWindowsSequenceAndRange) {
  // The first values after seeding with 1 (also the unseeded start).
  platform::srand(1);
  const int seed1[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int v : seed1) EXPECT_EQ(platform::rand(), v);

  platform::srand(12345);
  const int a = platform::rand(), b = platform::rand();
  // The same seed must restart the sequence from its beginning.
  platform::srand(12345);
  EXPECT_EQ(platform::rand(), a);
  EXPECT_EQ(platform::rand(), b);

  // Starts with all bits set, so the arithmetic on the state has to wrap without pushing a result
  // out of the range.
  uint32_t state = 0xFFFFFFFFu;
  for (int i = 0; i < 1000; ++i) {
    const int v = platform::RandStep(state);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, platform::kRandMax);
  }
}

TEST(Clock, IsMonotonicAndSleepWaitsAtLeastTheTime) {
  const uint64_t t0 = platform::TickCountMs64();
  Sleep(20);
  const uint64_t t1 = platform::TickCountMs64();
  EXPECT_GE(t1 - t0, 20u);
  // The two clocks are read one after the other and may differ by a tick. The subtraction is
  // unsigned, so 100 - 101 gives 4294967295 and fails the first half; the second half tries the
  // opposite order.
  EXPECT_EQ(timeGetTime() - GetTickCount() <= 1u || GetTickCount() - timeGetTime() <= 1u, true);

  const DWORD main = GetCurrentThreadId();
  // Starts equal to main, so the check fails if the thread never stores its id.
  DWORD other = main;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(main, other);
  EXPECT_EQ(main, GetCurrentThreadId());
}

#ifdef TW_HAVE_MXCSR
TEST(DenormalGuard, FlushesDenormalsInsideAndRestoresTheHostStateAfter) {
  const unsigned before = _mm_getcsr();
  // Volatile makes the multiplications happen at run time, under the mode then in force, instead
  // of being folded by the compiler. The smallest normal float is about 1.18e-38.
  volatile float tiny = 1e-40f;  // a denormal
  // The guard's effect can be seen only if the host state does not already flush denormals.
  ASSERT_NE(tiny * 1.0f, 0.0f);
  {
    platform::DenormalGuard guard;
    EXPECT_EQ(tiny * 1.0f, 0.0f) << "denormal input read as zero";
    volatile float small = 1e-30f;
    // Both factors are normal and only the product, 1e-40, is denormal, so this tests results
    // where the check above tests inputs.
    EXPECT_EQ(small * 1e-10f, 0.0f) << "denormal result flushed to zero";
    { platform::DenormalGuard nested; }
    EXPECT_EQ(tiny * 1.0f, 0.0f) << "a nested guard restores the outer guard's state";
  }
  // The multiplications above may raise exception flags, so only the other bits can be compared.
  const unsigned controlBits = ~0x3Fu;  // the low six bits are sticky exception flags
  EXPECT_EQ(_mm_getcsr() & controlBits, before & controlBits);
  EXPECT_NE(tiny * 1.0f, 0.0f);
}
#endif

TEST(MessageSink, MessagesQueueInOrderAreBoundedAndNeverBlock) {
  platform::MessageSink::SetEchoToStderr(false);
  // The queue and the dropped count belong to the whole process, so leftovers of earlier tests are
  // cleared first.
  platform::MessageSink::Drain();
  platform::MessageSink::TakeDroppedCount();

  EXPECT_EQ(AfxMessageBox("Sound Engine not responding. Please Save and Exit"), IDOK);
  // Nobody is asked: the call queues the text and answers at once, with Yes for a yes/no question.
  EXPECT_EQ(MessageBoxA(nullptr, "Replace?", "Question", MB_YESNO | MB_ICONQUESTION), IDYES);
  auto pending = platform::MessageSink::Drain();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].text, "Sound Engine not responding. Please Save and Exit");
  EXPECT_EQ(pending[1].caption, "Question");
  EXPECT_EQ(pending[1].flags, unsigned(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(platform::MessageSink::PendingCount(), 0u);

  const size_t extra = 5;
  // Five messages too many push out numbers 0 to 4, so the queue then starts with "message 5".
  for (size_t i = 0; i < platform::MessageSink::kMaxPending + extra; ++i)
    platform::MessageSink::Post("message " + std::to_string(i));
  pending = platform::MessageSink::Drain();
  ASSERT_EQ(pending.size(), platform::MessageSink::kMaxPending);
  EXPECT_EQ(pending.front().text, "message " + std::to_string(extra)) << "the oldest are dropped";
  EXPECT_EQ(platform::MessageSink::TakeDroppedCount(), extra);
  // The next test reads the echo, so it has to be on again.
  platform::MessageSink::SetEchoToStderr(true);
}

TEST(MessageSink, EchoesToStderrAsUtf8) {
  testing::internal::CaptureStderr();
  platform::MessageSink::Post("Caf\xE9 \x80", "Note");
  const std::string err = testing::internal::GetCapturedStderr();
  platform::MessageSink::Drain();
  // The input is Windows-1252, where E9 is an accented e and 80 the euro sign; they become two and
  // three bytes in UTF-8. The caption goes in front, followed by a colon.
  EXPECT_EQ(err, "Note: Caf\xC3\xA9 \xE2\x82\xAC\n");
}
