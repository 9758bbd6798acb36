// qn_16Pref: qn-0's preferences, a fixed 1608-byte record in a file named
// after the product in the user's preferences folder ($XDG_CONFIG_HOME, else
// ~/.config: qn-0.dat). Its useful content is the list of the five most
// recently opened sound files, newest first.
//
// Record (integers in the byte order of the machine):
//   0..3      int32 format word, 0
//   4..303    reserved: kept as read and written back unchanged
//   304..307  int32 count of recent files, 0..5
//   308..1607 five char[260] paths, NUL-terminated and NUL-padded
//
// A missing file, one of another size, with another first word, a count
// outside 0..5 or a listed entry without a terminator in its field is
// damaged and gives an empty list. A loaded record is made safe before use:
// every entry ends within its field and entries at and beyond the count are
// emptied. Each change of the list first re-reads the file (so two
// plug-in instances keep each other's entries), then rewrites it whole
// through a temporary file renamed into place. A path that does not fit a
// 260-byte entry is refused with a message, never cut.
//
// Threads: reads and writes a file: never on the audio thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "synth/engine/files/MFile.h"
#include "synth/engine/files/MFileSave.h"

class qn_16Pref : public MFileMem, public MFileSave
{
  public:
    static constexpr int kRecordSize = 1608;
    static constexpr int kEntries = 5;
    static constexpr int kEntrySize = 260;
    static constexpr int kCountOffset = 304;
    static constexpr int kEntriesOffset = 308;

    qn_16Pref(const char* productName, int hidden);
    ~qn_16Pref() override;

    // The full preferences file name into path (260 bytes): 0, or -1 when
    // there is none (then nothing is loaded or saved).
    int prefFileSpecSet(char* path);
    void historySet(const char* path);
    void historyDelete(const char* path);
    void historySet(int index, const char* path);
    void historyNameGet(int index, char* text, int size);
    void historyGet(int index, char* text);
    int historyCountGet() const;
    bool preferenceSave();
    int save_(FILE* stream, void* context) override;

    bool loadedGet() const { return loaded_ != 0; }
    const uint8_t* recordGet() const { return record_; }

  private:
    // Takes the file's record over when it is valid; false otherwise.
    bool reload();
    // Makes a record read from outside safe to use.
    void sanitize();
    char* entry(int i) { return reinterpret_cast<char*>(record_ + kEntriesOffset + i * kEntrySize); }
    const char* entry(int i) const
    {
        return reinterpret_cast<const char*>(record_ + kEntriesOffset + i * kEntrySize);
    }
    void countSet(int32_t n);

    uint8_t record_[kRecordSize] = {};
    char productName_[128] = {};
    int32_t loaded_ = 0;
    int32_t hidden_ = 0;
};
