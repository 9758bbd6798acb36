#include "platform/ui/Context.h"

namespace platform::ui {

std::unique_ptr<Context> Context::CreateX11(unsigned long, std::string* error, const char*) {
  if (error) *error = "not yet";
  return nullptr;
}

}  // namespace platform::ui
