// MFileSave: writes a file through a subclass's save_.
//
// fileSave writes into a temporary file beside the target and renames it
// into place only when save_ succeeded, so a failed save never leaves a
// truncated or half-written file where the old one was. Not real-time safe.
#pragma once

#include <cstdio>

class MFileSave
{
  public:
    MFileSave() = default;
    virtual ~MFileSave() = default;

    // hidden is accepted for the interface; files are written with normal
    // attributes here. Returns 2 when the file cannot be created, else the
    // result of save_ (7 when the data cannot be written out).
    virtual int fileSave(const char* path, int hidden, void* context);
    virtual int writeposition() const { return m_position; }
    virtual int save_(FILE* stream, void* context);

    int write(FILE* stream, const void* buffer, int count);
    int writeByte(FILE* stream, int byte);
    int writeseek(FILE* stream, int offset, int origin);

  protected:
    int m_position = 0;
};
