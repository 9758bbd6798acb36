// The framework's logger. Every operation is empty in this build; the calls
// stay in place so a diagnostic build can fill them in.
#pragma once

struct _tLogMessage;

class binaryLogger
{
  public:
    binaryLogger(const char* path = nullptr, int flags = 0);
    virtual ~binaryLogger() = default;
    virtual void getTime(char* text);
    virtual void logD(int id, int a = 0, int b = 0, int c = 0, int d = 0);
    virtual void logF(int id, float a = 0, float b = 0, float c = 0, float d = 0);
    virtual void logS(int id, const char* a = nullptr, const char* b = nullptr, const char* c = nullptr,
                      const char* d = nullptr);
    virtual void writeMessage(_tLogMessage* message);
};

// Appends one formatted line (at most 1023 characters) to the text file at
// path; nothing happens when it cannot be opened. Not for the audio thread.
void mLog(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
