// The MIDI side of pluginCore: held-note table, tuning, controller learning
// and the controller and SysEx queues.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "synth/plugin/pluginCore.h"

// The base hooks do nothing; products can override them. processMidi calls this one before it sets
// the learned parameter.
int pluginCore::controlChange(int, int)
{
    return 0;
}

int pluginCore::noteOn(int, int)
{
    return 0;
}

// Called while the note is still in the table. An override must not add or delete entries, because
// processMidi deletes by the index it found before the call.
int pluginCore::noteOff(int)
{
    return 0;
}

int pluginCore::sysex(int, char)
{
    return 0;
}

// Builds the table by repeated multiplication by the twelfth root of two. For 440, base is 6.875,
// note 0 becomes about 8.18 Hz and note 69 comes back to about 440. Notes already held keep the
// frequency copied at their note-on.
void pluginCore::setTuning(float a)
{
    logger_->logF(16, a);
    const float step = 1.0594631f;
    const float base = a * 0.015625f; // a * 0.5^6
    noteFreq_[0] = base * step * step * step;
    float f = base * step * step * step * step;
    for (int n = 1; n < 128; ++n)
    {
        noteFreq_[n] = f;
        f *= step;
    }
}

void pluginCore::setMidiUnlearn(int parameter)
{
    for (int32_t& m : learnMap_)
        if (m == parameter)
            m = -1;
}

// The index is a position in the held-note table and shifts when an earlier note is deleted; one
// out of range reads 0.
int pluginCore::getMidiNoteChannel(int index) const
{
    return (index >= 0 && index < noteCount_) ? notes_[index].channel : 0;
}

int pluginCore::getMidiNoteNumber(int index) const
{
    return (index >= 0 && index < noteCount_) ? notes_[index].note : 0;
}

int pluginCore::getMidiNoteVelocity(int index) const
{
    return (index >= 0 && index < noteCount_) ? notes_[index].velocity : 0;
}

float pluginCore::getMidiNoteFreq(int index) const
{
    return (index >= 0 && index < noteCount_) ? notes_[index].frequency : 0.0f;
}

long pluginCore::getMidiNoteReserved(int index) const
{
    return (index >= 0 && index < noteCount_) ? notes_[index].reserved : 0;
}

void pluginCore::setMidiNoteReserved(int index, long value)
{
    if (index >= 0 && index < noteCount_)
        notes_[index].reserved = static_cast<int32_t>(value);
}

// Matches by number alone, so the same note on two channels counts as one.
int pluginCore::findMidiNoteIndex(int note) const
{
    for (int i = 0; i < noteCount_; ++i)
        if (notes_[i].note == note)
            return i;
    return -1;
}

void pluginCore::deleteNote(int index)
{
    if (index < 0 || index >= noteCount_)
        return;
    notes_.erase(notes_.begin() + index);
    --noteCount_;
}

void pluginCore::processMidi(int status, int channel, int data1, int data2, long delay)
{
    logger_->logD(17, status, channel, data1, data2);
    if (delay >= 1)
    {
        // A delayed message is packed into the layout handleEvent reads and comes back with a
        // delay of 0.
        auto* block = static_cast<int32_t*>(std::calloc(8, sizeof(int32_t)));
        if (!block)
            return;
        block[1] = 1;
        block[2] = status;
        block[3] = channel;
        block[4] = data1;
        block[5] = data2;
        eventManager_.addEvent(this, delay, block, false);
        return;
    }
    // status is the message type with the channel bits cleared; 0x91 would match no case.
    switch (status)
    {
    case 0x80:
    {
        const int i = findMidiNoteIndex(data1);
        if (i >= 0)
        {
            noteOff(data1);
            deleteNote(i);
        }
        break;
    }
    case 0x90:
    {
        const int i = findMidiNoteIndex(data1);
        // MIDI lets a note-on with velocity 0 stand for a note-off.
        if (data2 == 0)
        {
            if (i >= 0)
            {
                noteOff(data1);
                deleteNote(i);
            }
        }
        else if (i < 0)
        {
            tMidiNote n;
            n.channel = channel;
            n.note = data1;
            n.velocity = data2;
            n.frequency = getMidiNoteTableFreq(data1);
            notes_.push_back(n);
            ++noteCount_;
            noteOn(data1, data2);
        }
        else
        {
            // A repeated note-on keeps one entry per note number and does not call noteOn again.
            notes_[i].velocity = data2;
        }
        break;
    }
    case 0xA0:
    {
        const int i = findMidiNoteIndex(data1);
        if (i >= 0)
            notes_[i].velocity = data2;
        break;
    }
    case 0xB0:
        if (data1 == 120 || data1 == 123)
        {
            // 120 and 123 are MIDI's All Sound Off and All Notes Off; they are neither queued nor
            // learned.
            notes_.clear();
            noteCount_ = 0;
        }
        else if (learnTarget_ < 0)
        {
            _tMidiMessage m;
            m.channel = channel;
            m.controller = data1;
            m.value = data2;
            if (ccQueue_.size() >= kQueueMax)
                ccQueue_.pop_front();
            ccQueue_.push_back(m);
            controlChange(data1, data2);
            // Dividing by 128 keeps the result below 1 (127 gives 0.992), so setParameter takes it
            // as normalised unless the maximum is below 1.
            if (data1 >= 0 && data1 < 128 && learnMap_[data1] >= 0)
                setParameter(learnMap_[data1], static_cast<float>(data2) * 0.0078125f, false);
        }
        else if (valid(learnTarget_))
        {
            if (data1 >= 0 && data1 < 128)
            {
                // Learning uses up this message and ends, so the next controller acts normally.
                learnMap_[data1] = learnTarget_;
                learnTarget_ = -1;
            }
        }
        break;
    case 0xC0:
        loadPreset(data1);
        break;
    case 0xD0:
        // Channel pressure scales the held velocities: 100 with pressure 64 becomes 50.
        for (tMidiNote& n : notes_)
            n.velocity = static_cast<int32_t>(std::trunc(static_cast<double>(n.velocity) * data1 / 127.0));
        break;
    default:
        break;
    }
}

// Copies the bytes, so the caller may reuse its buffer at once.
int pluginCore::processSysex(int size, char* data)
{
    if (size < 1 || !data)
        return 0;
    tMidiSysex s;
    s.size = size;
    s.bytes.assign(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size);
    if (sysexQueue_.size() >= kQueueMax)
        sysexQueue_.pop_front();
    sysexQueue_.push_back(std::move(s));
    return sysex(size, data[0]);
}
