// MFileSpec: a path kept in a fixed buffer, and two portable string helpers
// standing in for the run-time routines of the same purpose.
#pragma once

#include <cstddef>

// A caller's path buffer (260 characters with the terminator).
using MFileInfo = char[260];

class MFileSpec
{
  public:
    static constexpr int kPathMax = 260;

    MFileSpec();                           // uses its own buffer
    explicit MFileSpec(MFileInfo& buffer); // uses the caller's buffer
    virtual ~MFileSpec() = default;
    MFileSpec(const MFileSpec&) = delete;
    MFileSpec& operator=(const MFileSpec&) = delete;

    // Copies at most 259 characters of path (nothing for null); 0.
    int make(const char* path);
    // Copies at most n characters of the path into out (out holds n + 1).
    void fullpath(char* out, int n) const;
    // Copies at most n characters of name plus extension into out.
    void filename(char* out, int n) const;
    const char* path() const { return m_path; }

  private:
    char m_own[kPathMax] = {};
    char* m_path;
};

// Copies at most n characters and always terminates at destination[n]
// (destination holds n + 1 characters). Returns destination.
char* _tcsncpy_(char* destination, const char* source, size_t n);

// Splits a path into drive (always empty), directory, name and extension;
// each output may be null. Outputs hold at least 260 characters.
void _tsplitpath(const char* path, char* drive, char* directory, char* name, char* extension);
