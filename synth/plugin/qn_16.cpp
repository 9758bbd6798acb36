#include "synth/plugin/qn_16.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/classlib/Text.h"
#include "platform/win/DenormalGuard.h"
#include "platform/win/MessageSink.h"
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
    aheadSize();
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
    events_.renderedDropped();
    aheadAt_ = 0;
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
    // Deltas are held to the told block (the engine's own default when the
    // host tells none). A host that tells it without suspending plays on,
    // so every waiting event, notes too, plays now rather than being lost
    // (after a suspend no note-on waits).
    playWaiting(true);
    events_.size(core_->blockSizeGet() > 0 ? core_->blockSizeGet() : kInitialBuffer);
    aheadSize();
    core_->processingStopped();
}

void qn_16::aheadSize()
{
    // The buffer for rendering ahead holds the told block, written here
    // (the audio thread takes no page fault on it) and kept while the size
    // told stays; samples already rendered ahead are kept for the next
    // call.
    const size_t rendered = size_t(events_.renderedTo() - events_.now());
    const size_t size = std::max(size_t(events_.windowGet()), rendered);
    if (size == ahead_.size())
    {
        std::memmove(ahead_.data(), ahead_.data() + aheadAt_, rendered * sizeof(float));
    }
    else
    {
        std::vector<float> ahead(size, 0.0f);
        std::copy_n(ahead_.begin() + std::ptrdiff_t(aheadAt_), rendered, ahead.begin());
        ahead_.swap(ahead);
    }
    aheadAt_ = 0;
}

void qn_16::eventRoomSet(size_t room)
{
    playWaiting(true);
    events_.roomSet(room);
}

void qn_16::playWaiting(bool notesToo)
{
    for (; !events_.empty(); events_.pop())
        if (notesToo || !events_.front().startsNote())
            play(events_.front(), events_.sysexBytes(events_.front()));
}

VstInt32 qn_16::processEvents(VstEvents* ev)
{
    if (ev && ev->numEvents > 0)
        events_.take(VstEventList(ev), ev->numEvents, *this);
    if (eventsLeave_)
        core_->audioLeave();
    eventsClaimed_ = eventsLeave_ = false;
    return 1;
}

int64_t qn_16::renderAhead(int64_t from, int64_t to)
{
    // The engine for the rest of this processEvents call. Nothing is left
    // out: when the editor holds it (applying a change while the audio
    // thread was away), this waits for that change to end, or runs it under
    // the editor's claim when that is this thread's own.
    if (!eventsClaimed_)
    {
        eventsLeave_ = core_->audioEnterAwaiting();
        eventsClaimed_ = true;
    }
    const int64_t now = events_.now();
    to = std::min(to, now + int64_t(ahead_.size()));
    if (to <= from)
        return from;
    if (from == now)
        core_->blockStart(); // the next call's block starts here
    // The rendered samples move to the buffer's start when the rest would
    // not fit behind them.
    const size_t have = size_t(from - now), need = size_t(to - now);
    if (aheadAt_ + need > ahead_.size())
    {
        std::memmove(ahead_.data(), ahead_.data() + aheadAt_, have * sizeof(float));
        aheadAt_ = 0;
    }
    float* target[1] = {ahead_.data() + aheadAt_ + have};
    core_->process(nullptr, target, static_cast<long>(to - from));
    return to;
}

void qn_16::play(const hostEventQueue::Event& e, const uint8_t* dump)
{
    // The module hears every channel message on its one part.
    MMidEvent r = hostEventQueue::moduleEvent(e, dump);
    if (e.sysex)
        core_->systemExclusiveMessageSet(&r);
    else
        core_->channelMessageSet(&r);
}

void qn_16::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    platform::DenormalGuard guard;
    if (sampleFrames < 0)
        sampleFrames = 0;
    float* out = outputs ? outputs[0] : nullptr;
    events_.callStarts(sampleFrames);
    const int64_t start = events_.now();
    // What was rendered ahead of this call is handed out first.
    const auto ready = static_cast<VstInt32>(std::min<int64_t>(events_.renderedTo() - start, sampleFrames));
    if (ready > 0)
    {
        if (out)
            std::memcpy(out, ahead_.data() + aheadAt_, size_t(ready) * sizeof(float));
        aheadAt_ = events_.renderedTo() - start > ready ? aheadAt_ + size_t(ready) : 0;
    }
    VstInt32 done = std::max<VstInt32>(ready, 0);
    if (done == sampleFrames && !events_.due(start + sampleFrames))
    {
        events_.advance(sampleFrames);
        return;
    }
    EngineClaim claim(*core_);
    if (!claim.held)
    {
        // The events of these frames play at the start of the next call.
        if (out)
            std::memset(out + done, 0, static_cast<size_t>(sampleFrames - done) * sizeof(float));
        events_.advance(sampleFrames);
        return;
    }
    // Changes made since the samples rendered ahead (a host's automation
    // comes between its event list and this call) apply from here.
    core_->blockStart();
    auto renderTo = [&](VstInt32 upTo)
    {
        if (upTo <= done)
            return;
        float* target[1] = {out ? out + done : nullptr};
        core_->process(nullptr, target, upTo - done);
        done = upTo;
    };
    for (; events_.due(start + sampleFrames); events_.pop())
    {
        const hostEventQueue::Event& e = events_.front();
        renderTo(static_cast<VstInt32>(std::max<int64_t>(e.time - start, done)));
        play(e, events_.sysexBytes(e));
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
    return 0;
}
