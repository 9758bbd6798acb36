// plughost editor: opens a plug-in's editor without a display, plays a list
// of clicks and drags on it, and saves what it shows as PNG. It reports on
// the log each parameter change the plug-in sent the host
// ("plughost: automated parameter I = V") and can save the plug-in's chunk
// as it is after the actions.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace platform::vst2 {
class VstHost;
}

namespace tw::plughost {

struct EditorAction {
  enum Kind { Click, Drag } kind = Click;
  int x = 0, y = 0;    // where the button goes down, in editor coordinates
  int dx = 0, dy = 0;  // how far a drag moves before the button goes up
  unsigned modifiers = 0;
};

struct EditorOptions {
  std::string pngPath;
  bool printSize = false;
  std::vector<EditorAction> actions;
  std::string chunkIn;
  std::string chunkOut;  // the plug-in's chunk after the actions
};

// Throws std::runtime_error with a message for the user when the plug-in
// has no editor, its editor refuses to open headless, or the picture
// cannot be written.
void runEditor(platform::vst2::VstHost& host, const EditorOptions& options, std::ostream& out, std::ostream& log);

}  // namespace tw::plughost
