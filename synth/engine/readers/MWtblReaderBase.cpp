/*
 * Keeps the name and the counts that the concrete readers share; a close zeroes the counts, and a
 * null name is stored as an empty one.
 */
#include "synth/engine/readers/MWtblReaderBase.h"

#include "synth/engine/files/MFileSpec.h"

void MWtblReaderBase::libraryNameGet(char* buffer, int size) const
{
    if (buffer && size >= 0)
        _tcsncpy_(buffer, m_libraryName, static_cast<size_t>(size));
}

void MWtblReaderBase::libraryNameSet(const char* text)
{
    _tcsncpy_(m_libraryName, text ? text : "", sizeof(m_libraryName) - 1);
}

void MWtblReaderBase::fileClose()
{
    MFileMem::fileClose();
    m_presetCount = 0;
    m_instrumentCount = 0;
    m_waveCount = 0;
}
