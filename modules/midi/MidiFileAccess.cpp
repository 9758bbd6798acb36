/*
 * Loads a whole MIDI file into the caller's byte vector and tells a missing file from one that is
 * too large. The size is checked before the vector grows, and each failure leaves the vector
 * empty.
 */
#include "modules/midi/MidiFileAccess.h"

#include <memory>

#include "engine/master/TwAudioMaster.h"
#include "platform/classlib/CFile.h"
#include "project/app/CTonewrightAppBase.h"

namespace tw {

MidiFileRead ReadMidiFile(TwAudioMaster* master, const std::string& name, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!master) return MidiFileRead::kMissing;
  std::unique_ptr<CFile> file;
  try {
    if (auto* app = dynamic_cast<CTonewrightAppBase*>(master->GetApp())) {
      file = app->OpenDataFile(CString(name), CString("mid"));
    } else {
      file = std::make_unique<CFile>();
      if (!master->OpenFile(*file, name, "mid", CFile::modeRead | CFile::shareDenyNone)) file.reset();
    }
    if (!file) return MidiFileRead::kMissing;
    const uint64_t length = file->GetLength();
    if (length > kMaxMidiFileBytes) return MidiFileRead::kTooLarge;
    bytes.resize(static_cast<size_t>(length));
    size_t got = 0;
    // Read may return fewer bytes than asked, so the loop goes on until the buffer is full or a
    // read gives 0.
    while (got < bytes.size()) {
      const UINT n = file->Read(bytes.data() + got, static_cast<UINT>(bytes.size() - got));
      if (n == 0) break;
      got += n;
    }
    bytes.resize(got);  // a file that shrank while read is checked as it is
  } catch (...) {
    bytes.clear();
    return MidiFileRead::kMissing;
  }
  return MidiFileRead::kOk;
}

}  // namespace tw
