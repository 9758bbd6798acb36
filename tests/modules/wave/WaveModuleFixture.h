// Small modules and helpers for the WAVE player and recorder tests: a source
// that plays a list of values, a two-input capture, and a temporary folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/EngineFixture.h"

namespace tw::test {

// "Out" plays values[clock] (the last value after the list) and runs.
class ValueStream : public ug_base {
public:
  ValueStream() { SET_PROCESS_FUNC(&ValueStream::Run); }
  ug_base* Create() override { return new ValueStream; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  int Open() override {
    ug_base::Open();
    GetPlug(0)->TransmitState(m_clock, ST_RUN);
    return 0;
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) {
      const size_t t = static_cast<size_t>(m_clock) + static_cast<size_t>(i);
      out[pos + i] = values.empty() ? 0.0f : values[t < values.size() ? t : values.size() - 1];
    }
  }
  float* out = nullptr;
  std::vector<float> values;
};

// Records both inputs sample by sample and the states that reach them.
class StereoCapture : public ug_base {
public:
  StereoCapture() { SET_PROCESS_FUNC(&StereoCapture::Run); }
  ug_base* Create() override { return new StereoCapture; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in_l, DR_IN, "L", "0", IO_NO_POLYPHONY));
    l.push_back(InterfaceObject::Audio(&in_r, DR_IN, "R", "0", IO_NO_POLYPHONY));
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) {
      left.push_back(in_l[pos + i]);
      right.push_back(in_r[pos + i]);
    }
  }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override {
    states.push_back({time, c->destination->GetIndex(), s});
  }
  struct State {
    uint32_t time;
    int plug;
    state_type s;
  };
  float* in_l = nullptr;
  float* in_r = nullptr;
  std::vector<float> left, right;
  std::vector<State> states;
};

class TempFolder {
public:
  TempFolder() {
    char tmpl[] = "/tmp/tw_wave_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(File(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return File(name);
  }
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::string path;
};

// Runs the master for n samples in host blocks of the given size.
template <class G>
void RunSamples(G& g, int n, int block = 64) {
  for (int done = 0; done < n; done += block) g.master->ProcessSamples(std::min(block, n - done));
}

}  // namespace tw::test
