// Helpers shared by the tests that drive the probe add-ons.
#pragma once

#include "tests/tw_sdk/TestHost.h"
#include "tests/tw_sdk/probe/ProbeLog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

inline bool operator==(const ProbeEntry& x, const ProbeEntry& y) {
  return x.kind == y.kind && x.a == y.a && x.b == y.b && x.c == y.c;
}

// GoogleTest calls this to show entries in failure messages. An entry with a 0, b 64 and c 100
// prints as its kind character followed by "(0,64,100)".
inline void PrintTo(const ProbeEntry& e, std::ostream* out) {
  *out << static_cast<char>(e.kind) << "(" << e.a << "," << e.b << "," << e.c << ")";
}

inline ProbeEntry P(int offset, int count, int clock) { return {kProbeProcess, offset, count, clock}; }
inline ProbeEntry S(int pin, int state, int value) { return {kProbeState, pin, state, value}; }
inline ProbeEntry D(int opcode, int index = 0, int value = 0) { return {kProbeDispatch, opcode, index, value}; }

class ProbeFixture : public ::testing::Test {
protected:
  explicit ProbeFixture(const char* file) : library(tw::test::PluginPath(file)) {}

  void SetUp() override {
    ASSERT_TRUE(library.Loaded()) << library.Error();
    auto function = reinterpret_cast<ProbeLogFunction>(library.Symbol("twProbeLog"));
    ASSERT_NE(function, nullptr);
    log = function();
    // The log comes from the library, so emptying it here keeps entries logged before this point
    // out of the test's expectations.
    log->count = 0;
  }

  // Entries from position first on, optionally only those of one kind.
  std::vector<ProbeEntry> Entries(int first = 0, int kind = 0) const {
    std::vector<ProbeEntry> out;
    // A kind of 0 matches every entry, and a first at or past the count gives an empty list. Tests
    // can note the count, act, then read just the new entries.
    for (int i = first; i < log->count; ++i)
      if (kind == 0 || log->entries[i].kind == kind) out.push_back(log->entries[i]);
    return out;
  }

  tw::test::Library library;
  ProbeLog* log = nullptr;
};
