// The editor side of the editor test channel (EditorTestProtocol.h): runs
// one request against an editor's context. Answers 0 unless the context is
// headless and the request is well formed.
#pragma once

#include <cstdint>

namespace platform::ui {

class Context;

intptr_t HandleEditorTestRequest(Context* context, intptr_t op, void* ptr);

}  // namespace platform::ui
