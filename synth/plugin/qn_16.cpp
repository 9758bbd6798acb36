#include "synth/plugin/qn_16.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    renderedFrames_ = 0;
    outputBuffer_.assign(kInitialBuffer, 0.0f);
    core_ = std::make_unique<qn_16Core>(0, kNumParams);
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
    const int size = core_->blockSizeGet() > 0 ? core_->blockSizeGet() : kInitialBuffer;
    std::vector<float>(static_cast<size_t>(size), 0.0f).swap(outputBuffer_);
    renderedFrames_ = 0;
    core_->processingStopped();
}

void qn_16::blockStartOnce()
{
    if (!blockStarted_)
    {
        core_->blockStart();
        blockStarted_ = true;
    }
}

void qn_16::renderAhead(VstInt32 upTo)
{
    const VstInt32 n = upTo - renderedFrames_;
    if (n <= 0)
        return;
    float* target[1] = {outputBuffer_.data() + renderedFrames_};
    core_->process(nullptr, target, n);
    renderedFrames_ = upTo;
}

VstInt32 qn_16::processEvents(VstEvents* ev)
{
    if (!ev || ev->numEvents <= 0)
        return 1;
    platform::DenormalGuard guard;
    EngineClaim claim(*core_);
    if (!claim.held)
        return 1; // the GUI side holds the engine past every wait (never seen in practice)
    blockStartOnce();
    // Deltas are held to the host's block: one past it is the host's error
    // and plays at the block's last sample, a negative one at its first.
    // Each event is played after the samples before it are rendered, so the
    // list is played in time order (events of one delta in the host's
    // order): an event ahead of an earlier one would otherwise hold that
    // one back.
    const VstInt32 last = std::max<VstInt32>(0, static_cast<VstInt32>(outputBuffer_.size()) - 1);
    VstEvent* const* list = VstEventList(ev);
    auto deltaOf = [&](VstInt32 k) { return std::clamp<VstInt32>(list[k]->deltaFrames, 0, last); };
    bool ordered = true;
    for (VstInt32 k = 0, before = 0; k < ev->numEvents && ordered; ++k)
        if (list[k])
        {
            ordered = deltaOf(k) >= before;
            before = deltaOf(k);
        }
    if (ordered)
    {
        for (VstInt32 k = 0; k < ev->numEvents; ++k)
            if (list[k])
                playEvent(*list[k], deltaOf(k));
        return 1;
    }
    // Hosts give their lists in order; one that does not is played one
    // delta at a time, earliest first (nothing to sort into, nothing
    // allocated).
    for (VstInt32 from = 0;;)
    {
        VstInt32 next = -1;
        for (VstInt32 k = 0; k < ev->numEvents; ++k)
            if (list[k] && deltaOf(k) >= from && (next < 0 || deltaOf(k) < next))
                next = deltaOf(k);
        if (next < 0)
            break;
        for (VstInt32 k = 0; k < ev->numEvents; ++k)
            if (list[k] && deltaOf(k) == next)
                playEvent(*list[k], next);
        from = next + 1;
    }
    return 1;
}

void qn_16::playEvent(const VstEvent& e, VstInt32 delta)
{
    if (e.type == kVstMidiType)
    {
        VstMidiEvent m;
        std::memcpy(&m, &e, sizeof m); // the host's record is only read
        renderAhead(delta);
        const uint8_t status = static_cast<uint8_t>(m.midiData[0]) & 0xF0;
        const uint8_t data[2] = {static_cast<uint8_t>(m.midiData[1]), static_cast<uint8_t>(m.midiData[2])};
        MMidEvent r;
        r.port = 0;
        r.status = status;
        r.length = (status == 0xC0 || status == 0xD0) ? 1 : 2;
        r.data = data;
        core_->channelMessageSet(&r);
    }
    else if (e.type == kVstSysExType)
    {
        VstMidiSysexEvent s;
        std::memcpy(&s, &e, sizeof s);
        if (!s.sysexDump || s.dumpBytes < 1)
            return;
        renderAhead(delta);
        MMidEvent r;
        r.port = 0;
        r.status = static_cast<uint8_t>(s.sysexDump[0]);
        r.length = static_cast<uint32_t>(s.dumpBytes - 1);
        r.data = reinterpret_cast<const uint8_t*>(s.sysexDump) + 1;
        core_->systemExclusiveMessageSet(&r);
    }
}

void qn_16::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    platform::DenormalGuard guard;
    EngineClaim claim(*core_);
    if (!claim.held)
    {
        if (outputs && outputs[0] && sampleFrames > 0)
            std::memset(outputs[0], 0, static_cast<size_t>(sampleFrames) * sizeof(float));
        return;
    }
    blockStartOnce();
    blockStarted_ = false;
    if (sampleFrames < 0)
        sampleFrames = 0;
    float* out = outputs ? outputs[0] : nullptr;
    const VstInt32 ahead = std::min(renderedFrames_, sampleFrames);
    if (out && ahead > 0)
        std::memcpy(out, outputBuffer_.data(), static_cast<size_t>(ahead) * sizeof(float));
    if (renderedFrames_ > sampleFrames)
    {
        // Rendered ahead past this (shorter than announced) block: the rest
        // belongs to the next one.
        std::memmove(outputBuffer_.data(), outputBuffer_.data() + sampleFrames,
                     static_cast<size_t>(renderedFrames_ - sampleFrames) * sizeof(float));
        renderedFrames_ -= sampleFrames;
        return;
    }
    float* target[1] = {out ? out + ahead : nullptr};
    core_->process(nullptr, target, sampleFrames - ahead);
    renderedFrames_ = 0;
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
