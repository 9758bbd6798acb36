// A test add-on whose GUI part draws: it asks for a 60 x 30 drawing area
// on the panel, paints it with cairo (a red field over more than its area,
// so the host's clip shows, and a green bar), and records the mouse and
// DSP messages it is given for the tests to read.
#include <cairo.h>

#include <new>

#include "tests/panel/addon/PaintProbeState.h"
#include "tw_sdk/TWGuiModule_base.h"
#include "tw_sdk/TWModule_base2.h"

namespace {

PaintProbeState g_state;

class PaintProbeDsp : public TWModule_base2 {
public:
  using TWModule_base2::TWModule_base2;
  bool GetPinProperties(int, TWPinProperties*) override { return false; }
  void OnGuiNotify(int, int size, const void*) override {
    ++g_state.dspMessages;
    g_state.dspMessageSize = size;
  }
};

class PaintProbeGui : public TWGuiModule_base {
public:
  using TWGuiModule_base::TWGuiModule_base;
  void Open(bool loaded) override {
    TWGuiModule_base::Open(loaded);
    CallHost(GUIHOST_SET_SIZE, 60, 30);
  }
  // The style's name in mixed case: the host looks it up in lower case.
  void AskHost(TWGuiWindow* window) {
    const auto area = reinterpret_cast<intptr_t>(window->host_window);
    TWFontInfo info{};
    g_state.fontResult = CallHost(GUIHOST_GET_FONT_INFO, area, reinterpret_cast<intptr_t>("Control_Label"), &info);
    const int values[5] = {info.size, info.colour, info.background_colour, info.flags, info.char_height};
    for (int i = 0; i < 5; ++i) g_state.font[i] = values[i];
    g_state.window = CallHost(GUIHOST_GET_HWND, area);
  }
  void OnPaint(intptr_t deviceContext, TWGuiWindow* window) override {
    auto* cr = reinterpret_cast<cairo_t*>(deviceContext);
    if (!cr || !window) return;
    ++g_state.paints;
    AskHost(window);
    g_state.lastWidth = window->width;
    g_state.lastHeight = window->height;
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, -20, -20, window->width + 40, window->height + 40);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, 10, 10, 40, 10);
    cairo_fill(cr);
  }
  void OnLButtonDown(TWGuiWindow*, int, int x, int y) override {
    ++g_state.clicks;
    g_state.clickX = x;
    g_state.clickY = y;
  }
  void OnDspNotify(int, int size, const void*) override {
    ++g_state.notifies;
    g_state.notifySize = size;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PaintProbeState* twPaintProbeState() { return &g_state; }

extern "C" __attribute__((visibility("default"))) int32_t getModuleProperties(int32_t index, TWModuleProperties* p) {
  if (index != 0 || !p) return 0;
  p->name = const_cast<char*>("PaintProbe");
  p->unique_id = const_cast<char*>("tw paint probe");
  p->module_flags = 0x180;  // on the panel and in the structure
  p->sdk_version = TW_SDK_VERSION;
  return 1;
}

extern "C" __attribute__((visibility("default"))) void* makeModule(int32_t index, int32_t part, TWHostCallback host,
                                                                   void* handle) {
  if (index != 0) return nullptr;
  if (part == TW_PART_GUI) {
    auto* gui = new (std::nothrow) PaintProbeGui(host, handle);
    return gui ? static_cast<void*>(gui->GetPluginStruct()) : nullptr;
  }
  if (part != TW_PART_DSP) return nullptr;
  auto* module = new (std::nothrow) PaintProbeDsp(host, handle);
  return module ? static_cast<void*>(module->GetPluginStruct()) : nullptr;
}
