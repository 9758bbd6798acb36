/*
 * Checks the binary contract of the add-on interface: the byte order of the two magic numbers, and
 * that C and C++ compilers see the same structure sizes and member offsets. The C side comes from
 * an array filled in by a C source file.
 */
#include "tw_sdk/TWAddOn.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" size_t tw_c_sizes[];

namespace {

TEST(TWAddOn, MagicsAreStoredFirstCharacterMostSignificant) {
  const int32_t dsp = TW_DSP_MAGIC;
  const int32_t gui = TW_GUI_MAGIC;
  unsigned char bytes[4];
  std::memcpy(bytes, &dsp, 4);
  // The last character, '{' (0x7B), comes first in memory, so this comparison holds on
  // little-endian machines.
  EXPECT_EQ(0, std::memcmp(bytes, "\x7B\x50\x57\x54", 4));
  std::memcpy(bytes, &gui, 4);
  EXPECT_EQ(0, std::memcmp(bytes, "\x4D\x50\x57\x54", 4));
  // The same values as the four-character constants of the interface.
  EXPECT_EQ(dsp, ('T' << 24) | ('W' << 16) | ('P' << 8) | '{');
  EXPECT_EQ(gui, ('T' << 24) | ('W' << 16) | ('P' << 8) | 'M');
}

TEST(TWAddOn, CAndCppAgreeOnTheLayout) {
  const size_t cpp[] = {sizeof(TWPluginStruct),
                        sizeof(TWPluginStruct2),
                        sizeof(TWPluginGuiStruct),
                        sizeof(TWModuleProperties),
                        sizeof(TWPinProperties),
                        sizeof(TwEvent),
                        offsetof(TWPluginStruct, sample_rate),
                        offsetof(TWPluginStruct2, event_function),
                        offsetof(TwEvent, ptr_parm1)};
  // Entries are matched by position, so both arrays must list the same items in the same order;
  // the printed index names the one that differs.
  for (size_t i = 0; i < sizeof cpp / sizeof cpp[0]; ++i) EXPECT_EQ(cpp[i], tw_c_sizes[i]) << i;
}

}  // namespace
