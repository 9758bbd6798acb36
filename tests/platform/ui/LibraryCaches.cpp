// cairo and fontconfig keep process-wide data that the leak checker would
// count against these tests: fontconfig's parsed configuration (released
// when the tests end), the drawing layer's default font face (kept for the
// life of the process by design, as is the controls' default font), and a few bytes cairo-xlib keeps from its
// first paints (bounded: the open-and-close test measures the heap over 40
// editors). Only those are excused, each by the function of ours that leads
// to them, so that a surface or window the layer forgets still shows.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

// The excuses name functions of ours deep in the allocating stack, which
// the fast unwinder loses inside libraries built without frame pointers.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:DefaultFace\n"
         "leak:platform::ui::DefaultControlFont\n"
         "leak:platform::ui::X11Backend::Present\n";
}

namespace {

class LibraryCaches : public ::testing::Environment {
public:
  void TearDown() override { FcFini(); }
};

[[maybe_unused]] ::testing::Environment* const g_caches = ::testing::AddGlobalTestEnvironment(new LibraryCaches);

}  // namespace
