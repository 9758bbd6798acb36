// Fixtures for the SoundFont module tests: loading fixture images from
// memory, a document twin that hands the DSP modules a SoundFontData, a
// programmable source and a recording sink.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/graph/DocumentLink.h"
#include "modules/soundfont/SoundFontData.h"
#include "modules/soundfont/SoundFontDocument.h"
#include "platform/classlib/CMemFile.h"
#include "tests/engine/EngineFixture.h"
#include "tests/kit/SoundFontWriter.h"

namespace tw::test::sf {

// Loads an image through a memory file; the result holds one reference.
inline SoundFontData* LoadSoundFont(std::vector<uint8_t> image, int* result = nullptr) {
  auto* sf = new SoundFontData;
  sf->AddRef();
  CMemFile f(image.data(), static_cast<UINT>(image.size()));
  const int r = sf->Load(&f);
  if (result) *result = r;
  return sf;
}

// Constant samples: a DC level makes the zone that plays recognisable.
inline std::vector<int16_t> Dc(int frames, int16_t level) { return std::vector<int16_t>(frames, level); }

// The document twin of a SoundFont module: pins from the module's own plug
// list, the file, the selected channel and the panel's channel records.
class SoundFontDoc : public IDspDocument, public ISoundFontDocument {
public:
  SoundFontDoc(ug_base& prototype, SoundFontData* sf) : m_sf(sf) {
    std::vector<InterfaceObject> list;
    prototype.ListPlugs(list);
    for (const InterfaceObject& io : list) m_pins.push_back({io.direction, io.datatype, 0, "", false});
  }
  int GetPinCount() const override { return static_cast<int>(m_pins.size()); }
  DocPin GetPin(int i) const override { return m_pins[static_cast<size_t>(i)]; }
  int32_t GetMessageHandle() const override { return 0; }
  std::string GetTitle() const override { return "SoundFont"; }
  bool PlugsFromModule() const override { return true; }
  TwAudioMaster* GetAudioMaster() override { return nullptr; }
  SoundFontData* GetSoundFontData() override { return m_sf; }
  int GetSelectedChannel() const override { return channel; }
  SoundFontData::Channel GetChannelRecord(int ch) const override { return records[ch & 15]; }

  SoundFontData* m_sf;
  int channel = 0;
  SoundFontData::Channel records[16];
  std::vector<DocPin> m_pins;
};

// A source whose "Out" follows f(sample clock): running, or (static_value
// set) static at one value from the start.
class Wave : public ug_base {
public:
  Wave() { SET_PROCESS_FUNC(&Wave::Write); }
  ug_base* Create() override { return new Wave; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  int Open() override {
    ug_base::Open();
    plugs[0]->TransmitState(m_clock, running ? ST_RUN : ST_STATIC);
    return 0;
  }
  void Write(int pos, int n) {
    for (int i = 0; i < n; ++i) out[pos + i] = running ? f(m_clock + static_cast<uint32_t>(i)) : value;
  }
  float* out = nullptr;
  bool running = true;
  float value = 0.0f;
  std::function<float(uint32_t)> f = [](uint32_t) { return 0.0f; };
};

// Records two audio inputs sample by sample, and their plug states.
class Tap : public ug_base {
public:
  Tap() { SET_PROCESS_FUNC(&Tap::Run); }
  ug_base* Create() override { return new Tap; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&l_in, DR_IN, "L", "0", IO_NO_POLYPHONY));
    l.push_back(InterfaceObject::Audio(&r_in, DR_IN, "R", "0", IO_NO_POLYPHONY));
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) {
      left.push_back(l_in[pos + i]);
      right.push_back(r_in[pos + i]);
    }
  }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override {
    states.push_back({time, c->destination == plugs[0] ? 0 : 1, s});
  }
  struct State {
    uint32_t time;
    int plug;
    int state;
  };
  float* l_in = nullptr;
  float* r_in = nullptr;
  std::vector<float> left, right;
  std::vector<State> states;
};

// 2^-17: a full-scale sample read at a whole position.
constexpr double kSampleScale = 1.0 / 131072.0;

}  // namespace tw::test::sf
