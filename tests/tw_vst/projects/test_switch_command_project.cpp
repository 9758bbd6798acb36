// A project with a switch and an OS command loads through the plug-in
// entry and plays: "Choice" routes a saw to the right output only, and the
// command (its trigger held at 5 V) runs once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace {

using namespace tw::test::synth_detail;
namespace fs = std::filesystem;

std::vector<uint8_t> SwitchProject(const std::string& command) {
  enum { kSaw, kSwitch, kCommand, kIo };
  Pin named;
  named.index = 2;  // "Spare Output", renamed by the user
  Pin toLeft = named, toRight = named, unused = named;
  toLeft.name = "To Left";
  toRight.name = "To Right";
  unused.name = "";
  std::vector<Pin> switchPins = Values({"1", ""});
  switchPins.insert(switchPins.end(), {toLeft, toRight, unused});
  std::vector<Module> modules = {
      {"Oscillator", "Saw", Values({"5", "5", "1", "0", "0", "0", "0", "5", "1", "1"})},
      {"Switch (1->Many)", "Router", switchPins},
      {"OS Command", "Command", Values({"5", command.c_str()})},
  };
  const std::vector<Wire> wires = {
      {kSaw, 3, kSwitch, 1},  // saw -> Input
      {kSwitch, 2, kIo, 0},   // To Left -> Left Out
      {kSwitch, 3, kIo, 1},   // To Right -> Right Out
  };
  return tw::test::StereoProject("TwSw", "Switch", std::move(modules), wires);
}

TEST(SwitchCommandProject, RoutesToTheChosenOutputAndRunsTheCommandOnce) {
  std::string pattern = (fs::temp_directory_path() / "tw_swproj_XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  const fs::path marker = folder / "ran";
  {
    tw::test::DocPlugin p(SwitchProject("sh -c \"echo run >> '" + marker.string() + "'\""));
    ASSERT_NE(p.effect, nullptr) << "the project did not load";
    ASSERT_EQ(p.effect->numOutputs, 2);
    p.Resume(44100.0f, 256);
    std::vector<float> left(256), right(256);
    float* outs[2] = {left.data(), right.data()};
    float* noInputs[1] = {nullptr};
    double leftPower = 0, rightPower = 0;
    for (int block = 0; block < 40; ++block) {
      p.effect->processReplacing(p.effect, noInputs, outs, 256);
      for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(std::isfinite(left[size_t(i)]) && std::isfinite(right[size_t(i)]));
        leftPower += double(left[size_t(i)]) * left[size_t(i)];
        rightPower += double(right[size_t(i)]) * right[size_t(i)];
      }
    }
    EXPECT_EQ(leftPower, 0.0) << "the switch also fed its other output";
    EXPECT_GT(rightPower / (40 * 256), 0.01) << "no saw on the chosen output";
  }
  // The plug-in is gone; its command's child may still be finishing.
  auto lines = [&] {
    std::ifstream in(marker);
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
  };
  for (int i = 0; i < 500 && lines() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(lines(), 1);
  fs::remove_all(folder);
}

}  // namespace
