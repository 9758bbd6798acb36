/*
 * Keeps the recent-files list in a fixed byte record that is loaded, edited in memory and written
 * back whole. Each editing method checks its arguments, calls reload to pick up what is on disk,
 * changes the record and ends in preferenceSave. A reload that fails leaves the record in memory
 * untouched, so the edit then works on the list this object already has. The zeroed initial record
 * is itself a valid empty list.
 */
#include "synth/plugin/qn_16Pref.h"

#include <cstring>
#include <string>

#include "platform/win/MessageSink.h"
#include "synth/plugin/pluginCore.h"

namespace
{
// At most 259 characters pass, which leaves the field's last byte for the terminator.
bool fitsEntry(const char* path)
{
    if (strnlen(path, qn_16Pref::kEntrySize) < static_cast<size_t>(qn_16Pref::kEntrySize))
        return true;
    platform::MessageSink::Post(std::string("The path is longer than ") +
                                    std::to_string(qn_16Pref::kEntrySize - 1) +
                                    " characters and is not kept in the recent files: " + path,
                                "qn-0");
    return false;
}
} // namespace

qn_16Pref::qn_16Pref(const char* productName, int hidden) : hidden_(hidden)
{
    // Copies at most 127 characters; the zeroed array supplies the terminator.
    std::strncpy(productName_, productName ? productName : "", sizeof productName_ - 1);
    // Records only whether this first read succeeded; later reloads do not change the flag.
    if (reload())
        loaded_ = 1;
}

qn_16Pref::~qn_16Pref() = default;

int qn_16Pref::prefFileSpecSet(char* path)
{
    return qn::platformForms().prefFileSpecSet(path, productName_);
}

bool qn_16Pref::reload()
{
    char path[kEntrySize];
    if (prefFileSpecSet(path) != 0)
        return false;
    if (MFileMem::fileOpen(path) != 0)
        return false;
    bool ok = false;
    int32_t word = -1;
    // The exact size is required before any offset is read, so the reads below stay inside the
    // image.
    if (fileSizeGet() == kRecordSize && address())
    {
        std::memcpy(&word, address(), sizeof word);
        int32_t count = -1;
        std::memcpy(&count, address() + kCountOffset, sizeof count);
        // The count is checked first because it bounds the loop below; a count of 6 would read
        // past the fifth entry.
        ok = word == 0 && count >= 0 && count <= kEntries;
        // Every listed entry must end within its field.
        for (int i = 0; ok && i < count; ++i)
            ok = std::memchr(address() + kEntriesOffset + i * kEntrySize, 0, kEntrySize) != nullptr;
        if (ok)
        {
            std::memcpy(record_, address(), kRecordSize);
            sanitize();
        }
    }
    MFileMem::fileClose(); // the record is copied; the image is not kept
    return ok;
}

void qn_16Pref::sanitize()
{
    int32_t n;
    std::memcpy(&n, record_ + kCountOffset, sizeof n);
    countSet(n < 0 ? 0 : (n > kEntries ? kEntries : n));
    std::memcpy(&n, record_ + kCountOffset, sizeof n);
    for (int i = 0; i < kEntries; ++i)
    {
        char* e = entry(i);
        if (i >= n)
        {
            std::memset(e, 0, kEntrySize);
        }
        else
        {
            e[kEntrySize - 1] = 0;
            const size_t len = std::strlen(e);
            // Clears what follows the terminator, so leftover bytes from the file are not written
            // back.
            std::memset(e + len, 0, kEntrySize - len);
        }
    }
}

void qn_16Pref::countSet(int32_t n)
{
    std::memcpy(record_ + kCountOffset, &n, sizeof n);
}

int qn_16Pref::historyCountGet() const
{
    int32_t n;
    std::memcpy(&n, record_ + kCountOffset, sizeof n);
    return n;
}

void qn_16Pref::historySet(const char* path)
{
    if (!path || !fitsEntry(path))
        return;
    reload();
    const int count = historyCountGet();
    int k = -1;
    for (int i = 0; i < count; ++i)
    {
        if (std::strncmp(entry(i), path, kEntrySize - 1) == 0)
        {
            k = i;
            break;
        }
    }
    // A known path moves only the entries above it, and its old slot is overwritten; a new path
    // moves them all and drops the last. With A, B, C, setting C gives k = 2 and the list C, A, B,
    // still counting 3.
    const int last = k >= 0 ? k : kEntries - 1;
    // Runs from the bottom up so that each entry is copied before it is overwritten.
    for (int i = last; i > 0; --i)
        std::memcpy(entry(i), entry(i - 1), kEntrySize);
    if (k < 0)
        countSet(count + 1 > kEntries ? kEntries : count + 1);
    std::memset(entry(0), 0, kEntrySize);
    std::memcpy(entry(0), path, std::strlen(path));
    preferenceSave();
}

void qn_16Pref::historyDelete(const char* path)
{
    if (!path)
        return;
    reload();
    const int count = historyCountGet();
    for (int i = 0; i < count; ++i)
    {
        // The length test stops an overlong path from matching an entry that merely shares its
        // first 259 characters.
        if (std::strncmp(entry(i), path, kEntrySize - 1) == 0 && strnlen(path, kEntrySize) < kEntrySize)
        {
            // Closes the gap from the top down: deleting B from A, B, C moves C to slot 1, and the
            // count falls to 2.
            for (int j = i; j + 1 < kEntries; ++j)
                std::memcpy(entry(j), entry(j + 1), kEntrySize);
            std::memset(entry(kEntries - 1), 0, kEntrySize);
            countSet(count - 1);
            break;
        }
    }
    preferenceSave();
}

void qn_16Pref::historySet(int index, const char* path)
{
    if (index < 0 || index >= kEntries || !path || !fitsEntry(path))
        return;
    reload();
    // Replaces the entry in place: nothing shifts and the count stays as it was.
    std::memset(entry(index), 0, kEntrySize);
    std::memcpy(entry(index), path, std::strlen(path));
    preferenceSave();
}

void qn_16Pref::historyNameGet(int index, char* text, int size)
{
    if (!text || size < 1)
        return;
    if (index < 0 || index >= kEntries)
    {
        text[0] = 0;
        return;
    }
    size_t n = strnlen(entry(index), kEntrySize - 1);
    // Cuts the copy to the caller's buffer: with size 10, a 20-character path yields 9 characters
    // and the terminator.
    if (n >= static_cast<size_t>(size))
        n = static_cast<size_t>(size) - 1;
    std::memcpy(text, entry(index), n);
    text[n] = 0;
}

void qn_16Pref::historyGet(int index, char* text)
{
    if (!text)
        return;
    if (index < 0 || index >= kEntries)
    {
        text[0] = 0;
        return;
    }
    // Copies the whole field, padding included, so text must have room for 260 bytes.
    std::memcpy(text, entry(index), kEntrySize);
}

bool qn_16Pref::preferenceSave()
{
    char path[kEntrySize];
    if (prefFileSpecSet(path) != 0)
        return false;
    return fileSave(path, hidden_, nullptr) == 0;
}

int qn_16Pref::save_(FILE* stream, void*)
{
    // Writes the record in one piece, which carries the reserved bytes along.
    return write(stream, record_, kRecordSize);
}
