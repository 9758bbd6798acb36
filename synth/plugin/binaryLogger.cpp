#include "synth/plugin/binaryLogger.h"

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
