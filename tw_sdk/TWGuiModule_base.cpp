/*
 * Turns the host's GUI opcodes into virtual calls on a module's GUI part and carries the part's
 * own requests back through the host callback. The constructor fills the structure whose
 * dispatcher entry finds the part by its object field and calls Dispatcher. The handlers here do
 * nothing, so a derived part overrides those it needs. Pin values are not kept on this side: each
 * read or write goes through CallHost with the pin's index.
 */
#include "tw_sdk/TWGuiModule_base.h"

#include "tw_sdk/TWModuleCommon.h"

#include <cstring>

namespace {
// Serves every GetPin of the library's GUI parts on one thread: the GUI parts
// of several plug-in instances may run on threads of their own at once.
thread_local TWGuiPin g_pinProxy;
}  // namespace

// ---- TWGuiPin -----------------------------------------------------------

int TWGuiPin::GetInt() {
  // Stays 0 when there is no host callback, since CallHost then returns without touching it.
  int32_t value = 0;
  m_owner->CallHost(GUIHOST_GET_PIN_VALUE, m_index, 0, &value);
  return value;
}

float TWGuiPin::GetFloat() {
  // The opcode is the one GetInt uses and nothing in the call names the wanted type, so the caller
  // must pick the getter that fits the pin's data type.
  float value = 0.0f;
  m_owner->CallHost(GUIHOST_GET_PIN_VALUE, m_index, 0, &value);
  return value;
}

void TWGuiPin::SetInt(int value) { m_owner->CallHost(GUIHOST_SET_PIN_VALUE, m_index, value); }

// A float travels in opt with value left at 0; SetInt does the reverse.
void TWGuiPin::SetFloat(float value) { m_owner->CallHost(GUIHOST_SET_PIN_VALUE, m_index, 0, nullptr, value); }

std::string TWGuiPin::GetText() {
  const auto* text = reinterpret_cast<const char*>(m_owner->CallHost(GUIHOST_GET_PIN_TEXT, m_index));
  // Copied, so the result does not depend on how long the host keeps its text; a null answer
  // becomes an empty string.
  return text ? std::string(text) : std::string();
}

void TWGuiPin::SetText(const char* text) {
  m_owner->CallHost(GUIHOST_SET_PIN_TEXT, m_index, 0, const_cast<char*>(text ? text : ""));
}

// ---- TWGuiModule_base ---------------------------------------------------

TWGuiModule_base::TWGuiModule_base(TWHostCallback host, void* hostHandle) : m_host(host) {
  std::memset(&m_struct, 0, sizeof m_struct);
  m_struct.magic = TW_GUI_MAGIC;
  m_struct.version = TW_STRUCT_VERSION;
  m_struct.dispatcher = &tw::DispatchEntry<TWGuiModule_base, TWPluginGuiStruct, TW_GUI_MAGIC, GUI_CLOSE>;
  m_struct.host_handle = hostHandle;
  m_struct.object = this;
}

TWGuiModule_base::~TWGuiModule_base() = default;

intptr_t TWGuiModule_base::Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  auto* window = static_cast<TWGuiWindow*>(ptr);
  // The mouse key flags travel as the bits of an int32 in the float argument.
  int32_t flags = 0;
  std::memcpy(&flags, &opt, sizeof flags);
  // Coordinates only for the mouse opcodes; other cases read the same arguments differently, as
  // GUI_DSP_NOTIFY does with a byte count and a message id.
  const int x = static_cast<int>(index);
  const int y = static_cast<int>(value);
  switch (opcode) {
    case GUI_OPEN: Open(index == 1); return 0;
    case GUI_CLOSE: Close(); return 1;  // the static entry destroys the part
    case GUI_PAINT: OnPaint(index, window); return 0;
    case GUI_LBUTTON_DOWN: OnLButtonDown(window, flags, x, y); return 0;
    case GUI_LBUTTON_UP: OnLButtonUp(window, flags, x, y); return 0;
    case GUI_MOUSE_MOVE: OnMouseMove(window, flags, x, y); return 0;
    case GUI_DSP_NOTIFY:
      // An "sdk" message: index bytes at ptr; a count that does not match
      // the message is dropped.
      if (index < 0 || index > INT32_MAX || (index > 0 && !ptr)) return 0;
      OnDspNotify(static_cast<int>(value), static_cast<int>(index), ptr);
      return 0;
    // The handler receives the thread's shared proxy: if it is called for pin 2 and itself calls
    // GetPin(3), the pin it was given then refers to 3 as well.
    case GUI_PIN_CHANGED: OnPinChanged(GetPin(static_cast<int>(index))); return 0;
    case GUI_WINDOW_OPENED: OnWindowOpened(window); return 0;
    case GUI_WINDOW_CLOSED: OnWindowClosed(window); return 0;
    default: return 0;
  }
}

void TWGuiModule_base::Open(bool) {}
void TWGuiModule_base::Close() {}
void TWGuiModule_base::OnPaint(intptr_t, TWGuiWindow*) {}
void TWGuiModule_base::OnLButtonDown(TWGuiWindow*, int, int, int) {}
void TWGuiModule_base::OnLButtonUp(TWGuiWindow*, int, int, int) {}
void TWGuiModule_base::OnMouseMove(TWGuiWindow*, int, int, int) {}
void TWGuiModule_base::OnWindowOpened(TWGuiWindow*) {}
void TWGuiModule_base::OnWindowClosed(TWGuiWindow*) {}
void TWGuiModule_base::OnDspNotify(int, int, const void*) {}
void TWGuiModule_base::OnPinChanged(TWGuiPin*) {}

intptr_t TWGuiModule_base::CallHost(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  if (!m_host) return 0;
  return m_host(&m_struct, opcode, index, value, ptr, opt);
}

void TWGuiModule_base::AddGuiPin(int index, int value, const char* name) {
  CallHost(GUIHOST_ADD_PIN, index, value, const_cast<char*>(name ? name : ""));
}

TWGuiPin* TWGuiModule_base::GetPin(int index) {
  g_pinProxy.m_index = index;
  g_pinProxy.m_owner = this;
  return &g_pinProxy;
}

bool TWGuiModule_base::SendDspMessage(int id, int size, const void* data) {
  // Null data is accepted with a size of 0. True means only that the arguments were well formed,
  // as the host's answer is not looked at.
  if (size < 0 || (size > 0 && !data)) return false;
  CallHost(GUIHOST_SEND_DSP_MESSAGE, size, id, const_cast<void*>(data));
  return true;
}
