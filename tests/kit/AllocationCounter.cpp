#include "tests/kit/AllocationCounter.h"

#include <pthread.h>

#include <cstdlib>
#include <new>

namespace tw::kit {

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_count{0};
std::atomic<long> g_locks{0};
std::atomic<long> g_frees{0};
// The one thread counted, or 0 for all of them.
std::atomic<pthread_t> g_thread{0};

bool Counting() {
  if (!g_counting.load(std::memory_order_relaxed)) return false;
  const pthread_t only = g_thread.load(std::memory_order_relaxed);
  return only == 0 || pthread_equal(only, pthread_self());
}

// A place for a debugger's breakpoint when a count is not zero.
__attribute__((noinline)) void Count() {
  if (Counting()) g_count.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

__attribute__((noinline)) void CountLock() {
  if (Counting()) g_locks.fetch_add(1, std::memory_order_relaxed);
}

__attribute__((noinline)) void CountFree(void* p) {
  if (p && Counting()) g_frees.fetch_add(1, std::memory_order_relaxed);
}

std::atomic<long>& FreeCount() { return g_frees; }
void CountOnlyThisThread() { g_thread.store(pthread_self()); }
void CountAllThreads() { g_thread.store(0); }

std::atomic<bool>& AllocationCounting() { return g_counting; }
std::atomic<long>& AllocationCount() { return g_count; }
std::atomic<long>& BlockingLockCount() { return g_locks; }

}  // namespace tw::kit

// The operators below replace the global ones, so new/free pairs match by
// construction; GCC cannot see that once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer owns malloc; operator new counts and allocates through it.
static void* RawAlloc(std::size_t n) { return std::malloc(n); }
#else
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
static void* RawAlloc(std::size_t n) { return __libc_malloc(n); }

// Without the sanitizer's allocator, C allocation is counted as well.
extern "C" void* malloc(std::size_t n) {
  tw::kit::Count();
  return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t a, std::size_t b) {
  tw::kit::Count();
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, std::size_t n) {
  tw::kit::Count();
  return __libc_realloc(p, n);
}
extern "C" void __libc_free(void*);
extern "C" void free(void* p) {
  tw::kit::CountFree(p);
  __libc_free(p);
}
#endif

void* operator new(std::size_t n) {
  tw::kit::Count();
  if (void* p = RawAlloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  tw::kit::Count();
  return RawAlloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return ::operator new(n, tag); }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
static void RawFree(void* p) {
  tw::kit::CountFree(p);
  std::free(p);
}
#else
// free is replaced below and counts itself.
static void RawFree(void* p) { std::free(p); }
#endif
void operator delete(void* p) noexcept { RawFree(p); }
void operator delete[](void* p) noexcept { RawFree(p); }
void operator delete(void* p, std::size_t) noexcept { RawFree(p); }
void operator delete[](void* p, std::size_t) noexcept { RawFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { RawFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { RawFree(p); }

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__) && defined(__x86_64__)
// The C library's own entry points behind the public names (exported
// under a version that is not the default, so they are bound by version).
__asm__(".symver tw_libc_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver tw_libc_rwlock_rdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver tw_libc_rwlock_wrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");
extern "C" int tw_libc_mutex_lock(pthread_mutex_t*);
extern "C" int tw_libc_rwlock_rdlock(pthread_rwlock_t*);
extern "C" int tw_libc_rwlock_wrlock(pthread_rwlock_t*);

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  tw::kit::CountLock();
  return tw_libc_mutex_lock(m);
}
extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  tw::kit::CountLock();
  return tw_libc_rwlock_rdlock(l);
}
extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  tw::kit::CountLock();
  return tw_libc_rwlock_wrlock(l);
}
#endif
