// Keeping the sound file libraries' own messages off the user's terminal.
// libsndfile's codecs (the MPEG decoder above all) write notes about data
// they cannot decode straight to standard error, and libsndfile gives no
// way to quiet them. plughost says what is wrong with a file itself, in one
// line, so while it calls into them it points descriptor 2 at /dev/null and
// puts it back after.
//
// What anything writes to descriptor 2 during such a call is lost; a line
// plughost must show even then (the read watchdog's, from its own thread)
// goes to userStderr(), a copy of descriptor 2 made before any call hid it.
#pragma once

namespace tw::plughost {

// The standard error the user sees: a copy of descriptor 2 as the process
// had it before anything was hidden, open until the process ends (descriptor
// 2 itself when it could not be copied; then nothing is hidden).
int userStderr();

// Hides descriptor 2 for its lifetime. Any thread; lifetimes may overlap:
// the first hides, the last puts it back.
class HiddenStderr {
public:
  HiddenStderr();
  ~HiddenStderr();
  HiddenStderr(const HiddenStderr&) = delete;
  HiddenStderr& operator=(const HiddenStderr&) = delete;
};

}  // namespace tw::plughost
