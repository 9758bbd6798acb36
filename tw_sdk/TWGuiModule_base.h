// SDK 2 GUI framework: TWGuiModule_base (a module's GUI part) and TWGuiPin.
//
// The GUI part lives on the GUI thread from makeModule(index, 2, ...) until
// GUI_CLOSE, when it destroys itself. Its pins are the document object's
// pins in the host; a TWGuiPin is a proxy that reads and writes them through
// the GUI host callback.
#pragma once

#include "tw_sdk/TWAddOn.h"

#include <cstdint>
#include <string>

class TWGuiModule_base;

// Pin proxy. One instance per library and thread serves every GetPin call
// made on that thread, so a proxy is valid only until the next GetPin.
class TWGuiPin {
public:
  int GetInt();
  float GetFloat();
  void SetInt(int value);
  void SetFloat(float value);
  std::string GetText();
  void SetText(const char* text);
  int GetIndex() const { return m_index; }
  TWGuiModule_base* GetModule() const { return m_owner; }

private:
  friend class TWGuiModule_base;
  int m_index = 0;
  TWGuiModule_base* m_owner = nullptr;
};

class TWGuiModule_base {
public:
  TWGuiModule_base(TWHostCallback host, void* hostHandle);
  virtual ~TWGuiModule_base();
  TWGuiModule_base(const TWGuiModule_base&) = delete;
  TWGuiModule_base& operator=(const TWGuiModule_base&) = delete;

  virtual intptr_t Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
  virtual void Open(bool loaded);
  virtual void Close();
  virtual void OnPaint(intptr_t deviceContext, TWGuiWindow* window);
  virtual void OnLButtonDown(TWGuiWindow* window, int flags, int x, int y);
  virtual void OnLButtonUp(TWGuiWindow* window, int flags, int x, int y);
  virtual void OnMouseMove(TWGuiWindow* window, int flags, int x, int y);
  virtual void OnWindowOpened(TWGuiWindow* window);
  virtual void OnWindowClosed(TWGuiWindow* window);
  virtual void OnDspNotify(int id, int size, const void* data);
  virtual void OnPinChanged(TWGuiPin* pin);

  intptr_t CallHost(int32_t opcode, intptr_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
  void AddGuiPin(int index, int value, const char* name);
  TWGuiPin* GetPin(int index);
  // Sends an "sdk" message to the DSP part; false for a bad byte count.
  bool SendDspMessage(int id, int size, const void* data);

  TWPluginGuiStruct* GetPluginStruct() { return &m_struct; }

private:
  TWHostCallback m_host;
  TWPluginGuiStruct m_struct;
};
