// A test add-on library (SDK 2) with four entries: two good modules, one
// whose DSP part has a wrong magic, one with an empty unique id.
#include "tw_sdk/TWModule_base2.h"

#include <cstring>
#include <new>

namespace {

// Doubles its input. Entries 0, 1 and 3 all create this class, so they differ only in the
// properties they report.
class Gain : public TWModule_base2 {
public:
  using TWModule_base2::TWModule_base2;
  void Open() override {
    TWModule_base2::Open();
    SetSubProcess<&Gain::Run>();
  }
  bool GetPinProperties(int index, TWPinProperties* p) override {
    // False from index 2 on ends the list of pins.
    if (index > 1) return false;
    p->name = const_cast<char*>(index == 0 ? "In" : "Out");
    p->direction = index == 0 ? TW_PIN_INPUT : TW_PIN_OUTPUT;
    p->datatype = TWDT_AUDIO;
    // This is the address of the member pointer, not of a sample buffer, so m_in and m_out can be
    // pointed at buffers later; until then they are null.
    p->variable_address = index == 0 ? static_cast<void*>(&m_in) : static_cast<void*>(&m_out);
    return true;
  }
  void Run(int offset, int count) {
    for (int i = offset; i < offset + count; ++i) m_out[i] = 2.0f * m_in[i];
  }

private:
  float* m_in = nullptr;
  float* m_out = nullptr;
};

// Static storage keeps the structure valid after makeModule has returned its address.
TWPluginStruct2 g_badStruct = {};

}  // namespace

// Answers 1 for indexes 0 to 3 and 0 for others. Fields that a case does not set keep what the
// caller put there.
extern "C" __attribute__((visibility("default"))) int32_t getModuleProperties(int32_t index, TWModuleProperties* p) {
  if (!p) return 0;
  switch (index) {
    case 0:
      p->name = const_cast<char*>("Multi A");
      p->unique_id = const_cast<char*>("tw multi A");
      break;
    case 1:
      p->name = const_cast<char*>("Multi B");
      p->unique_id = const_cast<char*>("tw multi B");
      p->about_text = const_cast<char*>("About B");
      p->module_flags = 0x80;
      p->instance_flags = 0x200;
      break;
    case 2:
      p->name = const_cast<char*>("Bad magic");
      p->unique_id = const_cast<char*>("tw multi bad magic");
      break;
    case 3:
      p->name = const_cast<char*>("No id");
      p->unique_id = const_cast<char*>("");
      break;
    default: return 0;
  }
  p->sdk_version = TW_SDK_VERSION;
  return 1;
}

extern "C" __attribute__((visibility("default"))) void* makeModule(int32_t index, int32_t part, TWHostCallback host,
                                                                   void* handle) {
  if (part != TW_PART_DSP || index < 0 || index > 3) return nullptr;
  if (index == 2) {
    // A non-null structure comes back with a wrong magic, so a null check alone does not reject
    // this entry.
    g_badStruct.magic = 0x58585858;  // 'XXXX'
    return &g_badStruct;
  }
  // With nothrow, a failed allocation becomes a null result instead of an exception leaving a C
  // entry point.
  auto* module = new (std::nothrow) Gain(host, handle);
  return module ? static_cast<void*>(module->GetPluginStruct()) : nullptr;
}
