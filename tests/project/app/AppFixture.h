// Small fixtures for the application tests: a byte-stream builder for the
// top of a project stream, temporary folders, and an application whose
// message boxes are recorded.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "project/app/CTonewrightAppBase.h"

namespace tw::test {

// Little-endian bytes in the archive's forms.
class StreamBytes {
public:
  StreamBytes& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * i)));
    return *this;
  }
  StreamBytes& U16(uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  StreamBytes& U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  StreamBytes& Text(const std::string& s) {  // short texts only
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  StreamBytes& Raw(const std::vector<uint8_t>& r) {
    b.insert(b.end(), r.begin(), r.end());
    return *this;
  }
  // One imbedded_file object: the first one names its class, later ones
  // refer to the class by its index (1 when it is the first class).
  StreamBytes& EmbeddedFile(bool firstOfClass, const std::string& name, const std::vector<uint8_t>& data,
                            int32_t storedLength = -1) {
    if (firstOfClass) {
      U16(0xFFFF).U16(1).U16(13);
      const char cls[] = "imbedded_file";
      b.insert(b.end(), cls, cls + 13);
    } else {
      U16(0x8001);
    }
    Text(name).I32(storedLength >= 0 ? storedLength : static_cast<int32_t>(data.size())).Raw(data);
    return *this;
  }
  std::vector<uint8_t> b;
};

class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/tw_app_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string File(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(File(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::string path;
};

// A processing gate with no plug-in behind it: host blocks of 512.
struct OpenGate : IProcessingGate {
  void CloseProcessingGate() override {}
  void OpenProcessingGateIfResumed() override {}
  int GetHostBlockSize() override { return 512; }
};

// An application that records its message boxes instead of posting them.
class RecordingApp : public CTonewrightAppBase {
public:
  std::vector<std::string> shown;

protected:
  void ShowMessage(const std::string& text, unsigned) override { shown.push_back(text); }
};

// A module type whose DSP object is a plain ug_base with the pins' plugs.
template <size_t N>
void RegisterPlainType(const char* id, int32_t flags, const ModulePinRecord (&pins)[N]) {
  ModuleDescriptor d;
  d.id = id;
  d.flags = flags;
  d.pins = pins;
  d.pinCount = static_cast<int32_t>(N);
  d.dspFactory = [] { return new ug_base; };
  ModuleRegistry::Instance().RegisterDescriptor(d);
}

}  // namespace tw::test
