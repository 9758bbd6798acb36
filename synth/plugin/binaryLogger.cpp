/*
 * Stubs out the logger class and leaves one working path, a free function that appends a formatted
 * line to a text file.
 */
#include "synth/plugin/binaryLogger.h"

#include <cstdarg>
#include <cstdio>

binaryLogger::binaryLogger(const char*, int) {}
void binaryLogger::getTime(char* text)
{
    if (text)
        text[0] = 0;
}
void binaryLogger::logD(int, int, int, int, int) {}
void binaryLogger::logF(int, float, float, float, float) {}
void binaryLogger::logS(int, const char*, const char*, const char*, const char*) {}
void binaryLogger::writeMessage(_tLogMessage*) {}

void mLog(const char* path, const char* format, ...)
{
    if (!path || !format)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Opened and closed on every call, so no handle outlives it and the line is flushed before
    // returning.
    if (FILE* f = std::fopen(path, "a"))
    {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}
