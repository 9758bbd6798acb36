#include "synth/plugin/qn_16Core.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "platform/win/MessageSink.h"
#include "synth/engine/readers/MWtblReader.h"
#include "synth/plugin/qn_16EditorLink.h"
#include "synth/plugin/qn_16Part.h"

namespace
{

struct Definition
{
    int index;
    const char* name;
    float def;
};

// Every defined parameter has range 0..1, unit type 9, except "file".
const Definition kDefinitions[] = {
    {qn_16Core::kMasterVolume, "master volume", 1.0f},
    {qn_16Core::kMasterTune, "master tune", 0.5f},
    {qn_16Core::kMasterKey, "master key", 0.5f},
    {qn_16Core::kIgnoreBankSelect, "ignore bank select", 0.0f},
    {qn_16Core::kFile, "file", 0.0f},
    {qn_16Core::kType, "type", 0.0f},
    {qn_16Core::kFileSelect, "fileSelect", 0.0f},
    {qn_16Core::kBankMsb, "bankMsb", 0.0f},
    {qn_16Core::kBankLsb, "bankLsb", 0.0f},
    {qn_16Core::kProgram, "program", 0.0f},
    {qn_16Core::kVol, "vol", 100.0f / 127.0f},
    {qn_16Core::kKey, "key", 0.5f},
    {qn_16Core::kTune, "tune", 8192.0f / 16383.0f},
    {qn_16Core::kBend, "bend", 0.5f},
    {qn_16Core::kAttack, "attack", 64.0f / 127.0f},
    {qn_16Core::kDecay, "decay", 64.0f / 127.0f},
    {qn_16Core::kRelease, "release", 64.0f / 127.0f},
    {qn_16Core::kCutoff, "cutoff", 64.0f / 127.0f},
    {qn_16Core::kQ, "q", 64.0f / 127.0f},
    {qn_16Core::kVibRate, "vibRate", 64.0f / 127.0f},
    {qn_16Core::kVibDepth, "vibDepth", 64.0f / 127.0f},
    {qn_16Core::kVibDelay, "vibDelay", 64.0f / 127.0f},
    {qn_16Core::kMono, "mono", 0.0f},
};

constexpr int kTypePlain = 9;

// Coarse key: 64 +- the distance from the middle in 48 steps.
uint8_t keyOf(float v)
{
    const int k =
        v >= 0.5f ? 64 + qn_16Core::float2Int(v - 0.5f, 48) : 64 - qn_16Core::float2Int(0.5f - v, 48);
    return static_cast<uint8_t>(k);
}

// A defined value taken into 0..1; a value that is not a number gives def.
float clamp01(float v, float def)
{
    if (!std::isfinite(v))
        return def;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

qn_16Core::qn_16Core(int reserved, int count)
    : pluginCore(reserved, count, 1000), MSynModuleGs(1, 1, 2, 4, 1, 1, 1),
      pref_(std::make_unique<qn_16Pref>("qn-0", 1))
{
    for (const Definition& d : kDefinitions)
    {
        if (d.index == kFile)
            addParameter(d.index, d.name, kTypeString, 0.0f, 1.0f, d.def, false, kPathSize);
        else
            addParameter(d.index, d.name, kTypePlain, 0.0f, 1.0f, d.def, false, 0);
    }
    undefinedEntries_.fill(kUndefinedEntry);
    mSynNoInstrumentFix(0);
    init();
}

qn_16Core::~qn_16Core()
{
    delete pending_.exchange(nullptr);
    reapRetired();
}

int qn_16Core::float2Int(float v, int n)
{
    return static_cast<int>(v * static_cast<float>(n) + 0.5f);
}

uint8_t qn_16Core::float2Byte(float v, uint8_t n)
{
    return static_cast<uint8_t>(float2Int(v, n) & 255);
}

int qn_16Core::init()
{
    if (int r = initialize())
        return r;
    for (int i = 0; i < count_; ++i)
        setParameter(i, params_[i].def, false);
    return setParameterChunk(kFile, nullptr) ? 0 : 1;
}

int qn_16Core::initialize()
{
    int result = 0;
    for (int p = 0; p < portCountGet(); ++p)
    {
        for (int k = 0; k < partsPerPortGet(); ++k)
        {
            if (partGet(p, k))
                continue;
            qn_16Part* part = new (std::nothrow) qn_16Part(p, k, this, this);
            if (!part || !partSlotSet(p, k, part))
            {
                delete part;
                result = -1;
            }
        }
    }
    if (result != 0)
        return result;
    return MSynModuleGs::initialize();
}

void qn_16Core::reset()
{
    pluginCore::reset();
    initialize();
}

bool qn_16Core::setParameter(int index, float v, bool force)
{
    if (!valid(index) || !params_[index].defined)
        return false; // a record never defined: nothing to change
    if (params_[index].max > params_[index].min)
        v = clamp01(v, params_[index].def);
    engineSet(index, v);
    return pluginCore::setParameter(index, v, force);
}

bool qn_16Core::setParameterNormalized(int index, float v, bool force)
{
    if (!valid(index) || !params_[index].defined)
        return false;
    if (params_[index].max > params_[index].min)
        v = clamp01(v, params_[index].def);
    engineSet(index, v);
    return pluginCore::setParameterNormalized(index, v, force);
}

void qn_16Core::engineSet(int index, float v)
{
    if (!audioRunning_.load() || index < 0 || index >= kParameters)
    {
        setParameter_(index, v);
        return;
    }
    queued_[index].store(v, std::memory_order_relaxed);
    dirty_[index].store(true, std::memory_order_release);
    anyDirty_.store(true, std::memory_order_release);
    applyWhileAudioAway();
}

namespace
{
int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

bool qn_16Core::audioEnter()
{
    // The GUI side holds the engine only for a few direct engine calls.
    const int64_t give_up = nowNs() + 500'000;
    for (int spins = 0;; ++spins)
    {
        int expected = kFree;
        if (owner_.compare_exchange_weak(expected, kAudio, std::memory_order_acquire))
            return true;
        if ((spins & 63) == 63 && nowNs() > give_up)
            return false;
    }
}

bool qn_16Core::audioEnterAwaiting()
{
    // The GUI side holds the engine only while it applies changes made
    // while the audio thread was away, which ends by itself. It holds
    // guiClaim_ throughout, so blocking on guiClaim_ lasts exactly as long
    // as the claim and lends this thread's priority to the GUI thread: a
    // real-time audio thread that only gave the processor away would never
    // let a GUI thread on its core run to end the claim. A free engine is
    // taken without the lock.
    for (;;)
    {
        int expected = kFree;
        if (owner_.compare_exchange_strong(expected, kAudio, std::memory_order_acquire))
            return true;
        if (expected != kGui)
        {
            // Another audio-side claim (a host calling from two threads at
            // once), which ends with its call.
            std::this_thread::yield();
            continue;
        }
        const int locked = pthread_mutex_lock(&guiClaim_.m);
        if (locked == EDEADLK)
            return false; // this thread's own claim
        if (locked != 0)
        {
            // No other failure is known for this mutex; should one come,
            // the claim is looked at again after a yield.
            std::this_thread::yield();
            continue;
        }
        // The claim seen has ended, and none begins while this thread holds
        // guiClaim_: the engine is free unless another audio-side claim
        // came first.
        expected = kFree;
        const bool took = owner_.compare_exchange_strong(expected, kAudio, std::memory_order_acquire);
        pthread_mutex_unlock(&guiClaim_.m);
        if (took)
            return true;
    }
}

void qn_16Core::audioLeave()
{
    audioLeftNs_.store(nowNs(), std::memory_order_relaxed);
    owner_.store(kFree, std::memory_order_release);
}

bool qn_16Core::applyWhileAudioAway()
{
    if (!anyDirty_.load(std::memory_order_acquire) && !pending_.load())
        return true;
    if (!audioRunning_.load())
        return false; // processingStopped applies them
    if (nowNs() - audioLeftNs_.load(std::memory_order_relaxed) < int64_t{kAudioQuietMs} * 1'000'000)
        return false; // the audio thread is about: it applies them at its next block
    if (!guiEnter())
        return false;
    applyQueued();
    applyPending();
    guiLeave();
    return true;
}

bool qn_16Core::guiEnter()
{
    // guiClaim_ before owner_, so owner_ is kGui only while guiClaim_ is
    // held. It is busy while the audio thread takes the engine after an
    // earlier claim and while this thread's own claim lasts: the engine is
    // not free then either.
    if (pthread_mutex_trylock(&guiClaim_.m) != 0)
        return false;
    int expected = kFree;
    if (owner_.compare_exchange_strong(expected, kGui, std::memory_order_acquire))
        return true;
    pthread_mutex_unlock(&guiClaim_.m);
    return false;
}

void qn_16Core::guiLeave()
{
    // The engine is free before guiClaim_ is, so an audio thread that wakes
    // holding guiClaim_ finds the claim ended.
    owner_.store(kFree, std::memory_order_release);
    pthread_mutex_unlock(&guiClaim_.m);
}

qn_16Core::ClaimMutex::ClaimMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    if (pthread_mutex_init(&m, &attr) != 0)
    {
        // Without priority inheritance (a kernel that lacks it) the wait
        // still lasts the claim, at the GUI thread's own priority.
        pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
        pthread_mutex_init(&m, &attr);
    }
    pthread_mutexattr_destroy(&attr);
}

qn_16Core::ClaimMutex::~ClaimMutex()
{
    pthread_mutex_destroy(&m);
}

void qn_16Core::idleApply()
{
    applyWhileAudioAway();
    reapRetired();
}

void qn_16Core::applyQueued()
{
    if (!anyDirty_.exchange(false, std::memory_order_acquire))
        return;
    for (int i = 0; i < kParameters; ++i)
        if (dirty_[i].exchange(false, std::memory_order_acquire))
            setParameter_(i, queued_[i].load(std::memory_order_relaxed));
}

void qn_16Core::sendChannel(uint8_t status, uint8_t d1, uint8_t d2, uint32_t length)
{
    MMidPart* part = partGet(0, 0);
    if (!part)
        return;
    const uint8_t data[2] = {d1, d2};
    MMidEvent e;
    e.port = 0;
    e.status = status;
    e.length = length;
    e.data = data;
    if (status == 0xC0)
        part->programChangeSet(&e);
    else
        part->controlChangeSet(&e);
}

void qn_16Core::sendController(uint8_t controller, uint8_t value)
{
    sendChannel(0xB0, controller, value, 2);
}

void qn_16Core::sendProgram(uint8_t program)
{
    sendChannel(0xC0, program, 0, 1);
}

void qn_16Core::setParameter_(int index, float v)
{
    if (!valid(index))
        return;
    v = clamp01(v, 0.0f);
    const auto b127 = [&](float x) { return static_cast<uint8_t>(float2Int(x, 127) & 255); };
    switch (index)
    {
    case kMasterVolume:
        masterVolumeSet(0, b127(v));
        break;
    case kMasterTune:
        masterTuneSet(0, static_cast<int16_t>(float2Int(v, 2000) - 1000));
        break;
    case kMasterKey:
        masterKeyShiftSet(0, keyOf(v));
        break;
    case kType:
    {
        const uint8_t data[1] = {static_cast<uint8_t>(float2Int(v, 2))};
        gsPatchPartParameterSet(0, 0, 0x401015, data);
        break;
    }
    case kFileSelect:
        readerSet(0, 0, float2Int(v, 127));
        sendController(0, b127(clamp01(params_[kBankMsb].value, 0.0f)));
        sendController(32, b127(clamp01(params_[kBankLsb].value, 0.0f)));
        sendProgram(b127(clamp01(params_[kProgram].value, 0.0f)));
        break;
    case kBankMsb:
        sendController(0, b127(v));
        break;
    case kBankLsb:
        sendController(32, b127(v));
        break;
    case kProgram:
        sendProgram(b127(v));
        break;
    case kVol:
        sendController(7, b127(v));
        break;
    case kKey:
        sendController(101, 0);
        sendController(100, 2);
        sendController(6, keyOf(v));
        break;
    case kTune:
    {
        const int f = float2Int(v, 16383);
        sendController(101, 0);
        sendController(100, 1);
        sendController(6, static_cast<uint8_t>((f >> 7) & 127));
        sendController(38, static_cast<uint8_t>(f & 127));
        break;
    }
    case kBend:
        sendController(101, 0);
        sendController(100, 0);
        sendController(6, static_cast<uint8_t>(float2Int(v, 24)));
        break;
    case kAttack:
        sendController(73, b127(v));
        break;
    case kDecay:
        sendController(75, b127(v));
        break;
    case kRelease:
        sendController(72, b127(v));
        break;
    case kCutoff:
        sendController(74, b127(v));
        break;
    case kQ:
        sendController(71, b127(v));
        break;
    case kVibRate:
        sendController(76, b127(v));
        break;
    case kVibDepth:
        sendController(77, b127(v));
        break;
    case kVibDelay:
        sendController(78, b127(v));
        break;
    case kMono:
        if (v >= 0.5f)
            sendController(126, 1);
        else
            sendController(127, 0);
        break;
    default:
        break;
    }
}

void qn_16Core::mirrorValue(int index, float value)
{
    // Undefined records (range 0..0, such as 72 for the part's pan) keep
    // their zero state, so the chunk shows them as every undefined record.
    if (valid(index) && params_[index].max > params_[index].min)
        params_[index].value = value;
}

int qn_16Core::masterVolumeSet(int port, uint8_t volume)
{
    if (qn_16EditorLink* e = editorGet())
        e->setParameter(kMasterVolume, static_cast<float>(volume) / 127.0f);
    return MSynModuleGs::masterVolumeSet(port, volume);
}

int qn_16Core::masterKeyShiftSet(int port, uint8_t key)
{
    if (qn_16EditorLink* e = editorGet())
        e->setParameter(kMasterKey, (static_cast<float>(key) - 40.0f) / 48.0f);
    return MSynModuleGs::masterKeyShiftSet(port, key);
}

int qn_16Core::masterTuneSet(int port, int16_t tune)
{
    if (qn_16EditorLink* e = editorGet())
        e->setParameter(kMasterTune, (static_cast<float>(tune) + 1000.0f) / 2000.0f);
    return MSynModuleGs::masterTuneSet(port, tune);
}

void qn_16Core::setEditor(qn_16EditorLink* editor)
{
    editor_.store(editor, std::memory_order_release);
}

void qn_16Core::process(float** in, float** out, long n)
{
    (void)in;
    if (n < 1)
        return;
    float* target = (out && out[0]) ? out[0] : nullptr;
    const long piece = blockSizeGet() > 0 ? blockSizeGet() : 1024;
    for (long done = 0; done < n;)
    {
        const long c = n - done < piece ? n - done : piece;
        float* o[1] = {target ? target + done : nullptr};
        processReplacing(nullptr, o, static_cast<int>(c));
        done += c;
    }
    pluginCore::process(nullptr, nullptr, n);
}

void qn_16Core::processMidi(int status, int channel, int data1, int data2, long delta)
{
    const uint8_t data[2] = {static_cast<uint8_t>(data1 & 0x7F), static_cast<uint8_t>(data2 & 0x7F)};
    MMidEvent e;
    e.port = 0;
    e.status = static_cast<uint8_t>((status & 0xF0) + (channel & 0x0F));
    e.length = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
    e.data = data;
    channelMessageSet(&e);
    pluginCore::processMidi(status, channel, data1, data2, delta);
}

int qn_16Core::processSysex(int size, char* data)
{
    return pluginCore::processSysex(size, data);
}

// ---- Sound file -------------------------------------------------------------

namespace
{

// The caption of qn-0's messages (the sink prints it before the text).
constexpr const char* kCaption = "qn-0";

// Why a sound file that could not be opened was refused, in words.
std::string soundFileProblem(const char* path, int rc)
{
    struct stat st
    {
    };
    if (::stat(path, &st) != 0)
        return errno == ENOENT ? "there is no such file" : std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "it is a folder, not a sound file";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (st.st_size == 0)
        return "the file is empty";
    if (FILE* f = std::fopen(path, "rb"))
        std::fclose(f);
    else
        return std::strerror(errno);
    if (rc == 12)
        return "it is not a SoundFont 2, SFP or DLS file";
    return "the file is damaged or cut short (error " + std::to_string(rc) + ")";
}

} // namespace

MWtblReader* qn_16Core::openSoundFile(const char* path, const char* outcome)
{
    if (strnlen(path, kPathSize) >= static_cast<size_t>(kPathSize))
    {
        platform::MessageSink::Post(std::string("The sound file's path is longer than ") +
                                        std::to_string(kPathSize - 1) + " characters; it is not opened.",
                                    kCaption);
        return nullptr;
    }
    std::unique_ptr<MWtblReader> reader(new (std::nothrow) MWtblReader);
    if (!reader)
        return nullptr;
    const int rc = reader->fileOpen(path);
    if (rc == 0)
    {
        pref_->historySet(path);
        return reader.release();
    }
    reader->fileClose();
    pref_->historyDelete(path);
    if (outcome)
        platform::MessageSink::Post("The sound file \"" + std::string(path) +
                                        "\" cannot be opened: " + soundFileProblem(path, rc) + ". " + outcome,
                                    kCaption);
    return nullptr;
}

void qn_16Core::installSoundFile(MWtblReader* reader, const char* path)
{
    missing_[0] = 0;
    reapRetired();
    post(reader);
    pluginCore::setParameterChunk(kFile, const_cast<char*>(path));
}

bool qn_16Core::setParameterChunk(int index, void* data)
{
    if (index != kFile)
        return pluginCore::setParameterChunk(index, data);
    const char* path = static_cast<const char*>(data);
    if (!path || !path[0])
    {
        // No file: an empty reader takes the old one's place.
        MWtblReader* none = new (std::nothrow) MWtblReader;
        if (!none)
            return false;
        installSoundFile(none, nullptr);
        return true;
    }
    // A file that cannot be opened changes nothing (the user is told).
    MWtblReader* reader = openSoundFile(path, "The sound stays as it was.");
    if (!reader)
        return false;
    installSoundFile(reader, path);
    return true;
}

void qn_16Core::post(MWtblReader* reader)
{
    // A reader posted earlier that the audio thread has not taken yet was
    // never played from: it goes straight away.
    delete pending_.exchange(reader);
    if (!audioRunning_.load())
        processingStopped();
    else
        applyWhileAudioAway();
}

bool qn_16Core::applyPending()
{
    if (!pending_.load())
        return false;
    int slot = -1;
    for (int i = 0; i < kRetiredSlots; ++i)
    {
        if (!retired_[i].load())
        {
            slot = i;
            break;
        }
    }
    if (slot < 0)
        return false; // nowhere to park the old image yet: try next block
    MWtblReader* next = pending_.exchange(nullptr);
    if (!next)
        return false;
    // Fades every voice that reads the old image (the part's and its drum
    // map's) and empties the region sets loaded from it.
    sendChannel(0xB0, 120, 0, 2);
    slotSilence(0);
    MWtblReader* old = readers_[0];
    readers_[0] = next;
    retired_[slot].store(old);
    // The part reloads its preset from the new file.
    MMidPart* part = partGet(0, 0);
    const uint8_t program[1] = {part ? part->programChangeGet() : static_cast<uint8_t>(0)};
    MMidEvent e;
    e.port = 0;
    e.status = 0xC0;
    e.length = 1;
    e.data = program;
    channelMessageSet(&e);
    return true;
}

void qn_16Core::blockStart()
{
    applyQueued();
    applyPending();
}

void qn_16Core::processingStopped()
{
    applyQueued();
    applyPending();
    reapRetired();
}

void qn_16Core::reapRetired()
{
    for (auto& r : retired_)
        delete r.exchange(nullptr);
}

// ---- State chunk -----------------------------------------------------------

void qn_16Core::getState(uint8_t* chunk)
{
    reapRetired();
    std::memset(chunk, 0, kChunkSize);
    for (int i = 0; i < kParameters && i < count_; ++i)
    {
        if (params_[i].defined)
        {
            const float v = getParameter(3, i, nullptr);
            std::memcpy(chunk + 4 * i, &v, sizeof v);
        }
        else
        {
            std::memcpy(chunk + 4 * i, &undefinedEntries_[static_cast<size_t>(i)], 4);
        }
    }
    getParameterChunk(kFile, chunk + kPathOffset);
}

bool qn_16Core::setState(const void* data, int size)
{
    if (!data || size != kChunkSize)
    {
        platform::MessageSink::Post("The saved state is " + std::to_string(data ? size : 0) +
                                        " bytes long, not the " + std::to_string(kChunkSize) +
                                        " of a qn-0 state; it is not restored.",
                                    kCaption);
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    char path[kPathSize];
    std::memcpy(path, bytes + kPathOffset, kPathSize);
    if (!std::memchr(path, 0, kPathSize))
    {
        platform::MessageSink::Post("The saved state holds a sound-file path without an end; "
                                    "it is not restored.",
                                    kCaption);
        return false;
    }
    // A file that cannot be opened keeps the state: the part stays silent
    // (an empty reader) while the path is kept for the next save and load.
    // The same file failing again in a row is reported only once.
    MWtblReader* reader = nullptr;
    bool missing = false;
    if (path[0])
    {
        reader = openSoundFile(path, std::strcmp(path, missing_) == 0
                                         ? nullptr
                                         : "qn-0 keeps the file's name and its settings and stays silent "
                                           "until the file can be opened (choose it again, or load the "
                                           "state again).");
        missing = reader == nullptr;
    }
    if (!reader)
        reader = new (std::nothrow) MWtblReader;
    if (!reader)
        return false;
    for (int i = 0; i < kParameters && i < count_; ++i)
    {
        float v;
        std::memcpy(&v, bytes + 4 * i, sizeof v);
        if (!params_[i].defined)
        {
            std::memcpy(&undefinedEntries_[static_cast<size_t>(i)], bytes + 4 * i, 4);
            continue;
        }
        v = clamp01(v, params_[i].def);
        setParameter(i, v, false);
        if (qn_16EditorLink* e = editorGet())
            e->setParameter(i, v);
    }
    installSoundFile(reader, missing ? nullptr : (path[0] ? path : nullptr));
    if (missing)
    {
        pluginCore::setParameterChunk(kFile, path);
        std::memcpy(missing_, path, kPathSize);
    }
    if (qn_16EditorLink* e = editorGet())
        e->setParameter(kFile, 0.0f);
    return true;
}

int qn_16Core::prgNameGet(int rhythm, int bankMsb, int bankLsb, int program, int slot, char* text, int size)
{
    char name[128] = {};
    int result = -1;
    MWtblReader* rd = reader(slot);
    const auto byte = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 127 ? 127 : v)); };
    if (rd &&
        rd->presetNameGet(byte(bankMsb), byte(bankLsb), byte(program), rhythm > 0 ? 1 : 0, name, 127) == 0 &&
        name[0])
        result = 0;
    if (result != 0)
        std::snprintf(name, sizeof name, "-----");
    if (text)
    {
        const size_t limit = size > 0 ? static_cast<size_t>(size) : 160;
        std::snprintf(text, limit, "%d: %s", program, name);
    }
    return result;
}
