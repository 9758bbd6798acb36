/*
 * Supplies the shared bring-up sequence and default behaviour for effect blocks: channel 0 is
 * passed through unchanged and the in-place forms leave the buffer alone.
 */
#include "synth/engine/effects/MEftBase.h"

#include <cstring>

MEftBase::MEftBase(int inputs, int outputs) : m_numInputs(inputs), m_numOutputs(outputs)
{
    // Non-virtual here: a derived block's override is not yet alive.
    MEftBase::parameterUpdate();
}

int MEftBase::initialize()
{
    m_fadeIn = -1.0f;
    m_fadeOut = -1.0f;
    parameterUpdate();
    int r = sampleRateSet(m_sampleRate);
    // A failed sample rate skips the block size, yet the update and flush below still run.
    if (r == 0)
        r = blockSizeSet(m_blockSize);
    parameterUpdate();
    bufferFlush();
    return r;
}

int MEftBase::sampleRateSet(float sampleRate)
{
    m_sampleRate = sampleRate;
    if (sampleRate > 0.0f)
        m_fadeStep = 1.0f / (sampleRate * 0.1f);
    return 0;
}

int MEftBase::blockSizeSet(long blockSize)
{
    m_blockSize = blockSize;
    return 0;
}

void MEftBase::process(float** inputs, float** outputs, long n)
{
    if (n <= 0 || !inputs || !outputs || !inputs[0] || !outputs[0])
        return;
    // memmove allows input and output to be the same buffer.
    std::memmove(outputs[0], inputs[0], sizeof(float) * static_cast<size_t>(n));
}

void MEftBase::processReplacing(float** inputs, float** outputs, long n)
{
    MEftBase::process(inputs, outputs, n);
}

void MEftBase::processInplace(float**, long) {}
void MEftBase::processReplacingInplace(float**, long) {}
