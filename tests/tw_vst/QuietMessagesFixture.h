// A test whose plug-ins' messages (a refused load, a missing file, a module
// that cannot run) are gathered in the message sink, not echoed to stderr:
// the sink is emptied before and after each test.
#pragma once

#include <gtest/gtest.h>

#include "platform/win/MessageSink.h"

namespace tw::test {

class QuietMessagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
  }
  void TearDown() override {
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
  }
};

}  // namespace tw::test
