#pragma once
// Heap-call counter for tests that prove a code path allocates nothing.
//
// Linking this file into a test executable replaces the global allocator of
// that executable: every operator new (and, outside the sanitizers, every
// malloc, calloc and realloc) counts while counting is switched on. Link the
// executable with -rdynamic when libraries it loads at run time should
// allocate through these operators too.
//
// Blocking locks are counted the same way (outside ThreadSanitizer, which
// owns them): pthread_mutex_lock, under every std::mutex and
// std::recursive_mutex, and the blocking read and write locks of
// pthread_rwlock. Try-locks do not block and are not counted.
// Frees are counted apart (FreeCount), so a test may ask for both.
#include <atomic>

namespace tw::kit {

// Switched on and off by the test around the calls it checks.
std::atomic<bool>& AllocationCounting();
// Heap calls counted while switched on.
std::atomic<long>& AllocationCount();
// Blocking lock calls counted while switched on.
std::atomic<long>& BlockingLockCount();
// Frees of memory (delete, and outside AddressSanitizer free) counted
// while switched on.
std::atomic<long>& FreeCount();
void CountFree(void* p);
// Counts only the calling thread's heap calls, locks and frees (the audio
// thread's, while a worker thread of the engine loads or frees beside it),
// until CountAllThreads.
void CountOnlyThisThread();
void CountAllThreads();

}  // namespace tw::kit
