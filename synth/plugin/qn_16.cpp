#include "synth/plugin/qn_16.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/classlib/Text.h"
#include "platform/win/DenormalGuard.h"
#include "platform/win/MessageSink.h"
#include "synth/engine/midi/MMidPartGs.h"
#include "synth/plugin/qn_16Editor.h"
#include "synth/plugin/qn_16EditorLink.h"

namespace
{
constexpr const char* kProductName = "qn-0";
constexpr const char* kVendorName = "quarnel";
} // namespace

qn_16::qn_16(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 0, kNumParams)
{
    if (audioMaster)
    {
        setNumInputs(0);
        setNumOutputs(1);
        setUniqueID(vstFourCC('q', 'n', '0', '0'));
        canProcessReplacing();
        isSynth();
        programsAreChunks();
    }
    core_ = std::make_unique<qn_16Core>(0, kNumParams);
    // A crowd asks the part for its pedal and whether it is a drum part:
    // every channel reaches the part that hears the first (the engine held,
    // so no other thread changes it meanwhile).
    events_.judgeWith(core_.get(),
                      [](void* context, hostEventQueue::PartNow& now)
                      {
                          auto& core = *static_cast<qn_16Core*>(context);
                          EngineClaim claim(core);
                          if (!claim.held)
                              return;
                          now.drumAfterReset.fill(core.drumAfterResetOf(0));
                          const MMidPartGs* part = core.partHearing(0);
                          if (!part)
                          {
                              now.drum.fill(false); // none hears it: its programs reach nothing
                              return;
                          }
                          now.sustain.fill(part->controlChangeGet(64));
                          now.drum.fill(part->rhythmGet() != 0);
                          for (auto& keys : now.held)
                              for (int key = 0; key < 128; ++key)
                                  keys[size_t(key)] = part->heldNoteCount(uint8_t(key));
                      },
                      core_.get());
    core_->activeSet(false);
    core_->activeSet(true);
    // The editor is linked to the core here, before any window can open;
    // the base takes it over and reports the editor to the host.
    auto* editor = new qn_16Editor(this);
    editor->setCore(core_.get());
    AudioEffectX::resume();
}

qn_16::~qn_16()
{
    // The editor goes while the core it is linked to still exists.
    core_->setEditor(nullptr);
    setEditor(nullptr);
}

void qn_16::suspend()
{
    core_->activeSet(false);
    core_->audioRunningSet(false);
    // The host's transport stopped: the samples of the events still waiting
    // will not come. What ends sound or sets state still takes effect; a
    // note would start now and sound until a note-off the host no longer
    // sends.
    playWaiting(false);
    if (qn_16EditorLink* e = core_->editorGet())
        e->viewRequestSet(1);
    core_->processingStopped();
}

void qn_16::resume()
{
    core_->activeSet(true);
    if (qn_16EditorLink* e = core_->editorGet())
        e->viewRequestSet(-1);
    core_->processingStopped();
    core_->audioRunningSet(true);
    AudioEffectX::resume();
}

void qn_16::setSampleRate(float rate)
{
    // A rate no audio interface gives (zero, NaN, infinite, below a
    // kilohertz or above a megahertz) would overflow the sample counts taken
    // from it: the plug-in plays on at its last good rate (44100 Hz until a
    // host gave one) and says so once.
    if (!MSynVoice::rateHeld(rate))
    {
        if (!rateRefused_)
        {
            rateRefused_ = true;
            auto hz = [](double r) { return platform::DoubleToPlainText(r, 3); };
            platform::MessageSink::Post("The host's sample rate of " + hz(rate) +
                                        " Hz cannot be played (qn-0 plays " + hz(MSynVoice::kLowestRate) +
                                        " to " + hz(MSynVoice::kHighestRate) + " Hz): it goes on at " +
                                        hz(sampleRate) + " Hz.");
        }
        return;
    }
    AudioEffectX::setSampleRate(rate);
    core_->sampleRateSet(rate);
    core_->processingStopped();
}

void qn_16::setBlockSize(VstInt32 n)
{
    AudioEffectX::setBlockSize(n);
    core_->blockSizeSet(n);
    // The queue is sized for the told block (the engine's own default when
    // the host tells none). A host that tells it without suspending plays
    // on, so every waiting event, notes too, plays now rather than being
    // lost (after a suspend no note-on waits).
    playWaiting(true);
    events_.size(core_->blockSizeGet() > 0 ? core_->blockSizeGet() : kInitialBuffer);
    core_->processingStopped();
}

void qn_16::playWaiting(bool notesToo)
{
    for (; !events_.empty(); events_.pop())
        if (notesToo || !events_.front().startsNote())
            playEvent(events_.front());
}

VstInt32 qn_16::processEvents(VstEvents* ev)
{
    if (ev && ev->numEvents > 0)
        events_.take(VstEventList(ev), ev->numEvents);
    return 1;
}

void qn_16::playEvent(const hostEventQueue::Event& e)
{
    // The module hears every channel message on its one part; a crowded
    // call judged each message as it is handed over here.
    MMidEvent r = hostEventQueue::moduleEvent(e, e.sysex ? events_.sysexBytes(e) : nullptr);
    if (e.sysex)
    {
        core_->systemExclusiveMessageSet(&r);
        return;
    }
    // A note-off that a crowded call merged others into ends as many
    // strikes as they would have: until its key holds none (one more then
    // releases whatever still plays on the key, and the rest would end
    // nothing).
    for (uint32_t n = e.times(); n > 0; --n)
    {
        const bool last = n > 1 && core_->heldOf(0, r.data[0] & 0x7F) <= 0;
        core_->channelMessageSet(&r);
        if (last)
            break;
    }
}

void qn_16::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    platform::DenormalGuard guard;
    if (sampleFrames < 0)
        sampleFrames = 0;
    float* out = outputs ? outputs[0] : nullptr;
    events_.callStarts(sampleFrames);
    EngineClaim claim(*core_);
    if (!claim.held)
    {
        // The events of these frames play at the start of the next call.
        if (out && sampleFrames > 0)
            std::memset(out, 0, static_cast<size_t>(sampleFrames) * sizeof(float));
        events_.advance(sampleFrames);
        return;
    }
    core_->blockStart();
    const int64_t start = events_.now();
    VstInt32 done = 0;
    auto renderTo = [&](VstInt32 upTo)
    {
        float* target[1] = {out ? out + done : nullptr};
        core_->process(nullptr, target, upTo - done);
        done = upTo;
    };
    for (; events_.due(start + sampleFrames); events_.pop())
    {
        const hostEventQueue::Event& e = events_.front();
        renderTo(static_cast<VstInt32>(std::max<int64_t>(e.time - start, done)));
        playEvent(e);
    }
    renderTo(sampleFrames);
    events_.advance(sampleFrames);
}

void qn_16::setParameter(VstInt32 index, float value)
{
    core_->setParameterNormalized(index, value, false);
}

float qn_16::getParameter(VstInt32 index)
{
    return core_->getParameter(3, index, nullptr);
}

void qn_16::setParameterAutomated(VstInt32 index, float value)
{
    AudioEffectX::setParameterAutomated(index, value);
}

VstInt32 qn_16::getProgram()
{
    return core_->getCurrentPresetIndex();
}

void qn_16::setProgram(VstInt32 program)
{
    core_->loadPreset(program);
}

void qn_16::setProgramName(char*) {}

void qn_16::getProgramName(char* name)
{
    if (name)
        core_->getCurrentPresetName(name);
}

void qn_16::getParameterLabel(VstInt32 index, char* label)
{
    if (!label)
        return;
    label[0] = 0;
    core_->getParameter(2, index, label);
}

void qn_16::getParameterDisplay(VstInt32 index, char* text)
{
    if (!text)
        return;
    text[0] = 0;
    core_->getParameter(0, index, text);
}

void qn_16::getParameterName(VstInt32 index, char* text)
{
    if (!text)
        return;
    text[0] = 0;
    core_->getParameter(1, index, text);
}

VstInt32 qn_16::getChunk(void** data, bool)
{
    if (!data)
        return 0;
    core_->getState(state_.data());
    *data = state_.data();
    return static_cast<VstInt32>(state_.size());
}

VstInt32 qn_16::setChunk(void* data, VstInt32 byteSize, bool)
{
    // 0 tells the host the state was refused (the user has been told why
    // and the plug-in is as it was).
    return core_->setState(data, byteSize) ? byteSize : 0;
}

bool qn_16::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (text)
        core_->getPresetName(index, text);
    return true;
}

bool qn_16::getOutputProperties(VstInt32 index, VstPinProperties* p)
{
    if (index != 0 || !p)
        return false;
    p->flags = kVstPinIsActive;
    std::snprintf(p->label, sizeof p->label, "%s (%1d)", kProductName, index + 1);
    return true;
}

bool qn_16::getEffectName(char* name)
{
    platform::vst2::copyText(name, kProductName, 64);
    return true;
}

bool qn_16::getVendorString(char* text)
{
    platform::vst2::copyText(text, kVendorName, 64);
    return true;
}

bool qn_16::getProductString(char* text)
{
    platform::vst2::copyText(text, kProductName, 64);
    return true;
}

VstInt32 qn_16::canDo(char* text)
{
    if (text && (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0))
        return 1;
    return -1;
}

bool qn_16::keysRequired()
{
    qn_16EditorLink* e = core_->editorGet();
    return e ? e->keysRequired() : false;
}

VstInt32 qn_16::fxIdle()
{
    core_->idleApply();
    using Drop = hostEventQueue::Drop;
    for (int why = 0; why < hostEventQueue::kDropKinds; ++why)
    {
        // A crowd is told once, with what it left out and what it merged.
        const Drop told = Drop(why) == hostEventQueue::kMerged ? hostEventQueue::kCrowded : Drop(why);
        const uint64_t dropped = events_.droppedGet(Drop(why));
        if (dropped == 0 || dropsTold_[size_t(told)])
            continue;
        dropsTold_[size_t(told)] = true;
        const std::string n = std::to_string(dropped);
        switch (told)
        {
        case hostEventQueue::kCrowded:
        {
            const uint64_t lost = events_.droppedGet(hostEventQueue::kCrowded);
            const uint64_t merged = events_.droppedGet(hostEventQueue::kMerged);
            std::string what = "The host sent more events at once than qn-0 can hold (" +
                               std::to_string(events_.capacity()) + " waiting): ";
            if (lost > 0)
                what += std::to_string(lost) +
                        " were left out (values a later one replaces first, then the latest notes and other "
                        "messages; messages that end notes are never left out)";
            if (lost > 0 && merged > 0)
                what += ", and ";
            if (merged > 0)
                what += std::to_string(merged) + " messages that end notes were played together with a later "
                                                 "one of the same kind and key, "
                                                 "at its sample";
            platform::MessageSink::Post(what + ".");
            break;
        }
        case hostEventQueue::kTooLong:
            platform::MessageSink::Post(
                "The host sent a system-exclusive message of " + std::to_string(events_.longestDroppedGet()) +
                " bytes, longer than qn-0 can keep (" + std::to_string(events_.longestDump()) +
                " bytes): " + n + " such message(s) were left out.");
            break;
        default:
            platform::MessageSink::Post(
                "The host sent more system-exclusive data at once than qn-0 can hold (" +
                std::to_string(events_.dumpRoom()) + " bytes waiting): " + n + " message(s) were left out.");
            break;
        }
    }
    return 0;
}
