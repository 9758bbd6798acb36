// qn_16Core: qn-0's product core. It is at once the framework core
// (pluginCore: parameter table, presets, MIDI side) and the GS synth engine
// (MSynModuleGs: GS MIDI module plus wavetable voice pool).
//
// It defines 23 of its 91 parameter records and turns every change into GS
// MIDI messages or engine calls for the one part (see setParameter_), keeps
// the sound file named by the "file" parameter open with the recent-files
// list of the preferences up to date, saves and restores the whole state as
// a 624-byte chunk:
//   bytes 0..363    91 float32: the normalised value of each parameter
//                   (for undefined records the bytes the last chunk held
//                   there, NaN as earlier builds wrote it by default; the
//                   host reads them as 0)
//   bytes 364..623  the "file" parameter's 260-byte path, NUL-padded
// and renders audio for the plug-in object.
//
// A state whose sound file cannot be opened (a drive not mounted, a file
// moved) is kept whole: its settings apply, the path stays in the chunk so
// the host saves it again, the user is told once which file and why, and
// the part stays silent until a later load or the editor opens the file.
//
// Sound-file changes. Opening a file reads and parses it, which must never
// happen on the audio thread, and the voices play straight from the file
// image, which must never be freed under them. So setParameterChunk(16, ...)
// builds a new reader off the audio thread and posts it; the audio thread
// takes it at the start of its next block (blockStart): it fades every voice
// that reads the old image (drum-map voices included), swaps the reader and
// reloads the part's preset; the old reader goes to a retired list that the
// next non-audio call frees. While processing is stopped (suspend/resume,
// construction) the swap is done at once by the caller.
//
// Parameter changes. The engine serialises nothing itself, and a change
// such as a program change rewrites records that playing voices read. So
// while the audio thread may run, setParameter and setParameterNormalized
// store the value into the table at once (getChunk sees it) and queue the
// engine side: the latest value of each parameter waits in a lock-free slot
// and blockStart applies the waiting ones in index order, before a posted
// sound file is swapped in. While processing is stopped they reach the
// engine at once.
//
// A host may resume the plug-in and then make no process call for a long
// while (its transport stopped). Changes then must not wait for a block
// that never comes: when the audio thread has been away for kAudioQuietMs
// the caller (the GUI thread, from the change itself or from its idle)
// claims the engine and applies them. The audio thread claims the engine
// for each of its calls too (audioEnter/audioLeave), so the two never run
// the engine at once; a GUI claim lasts a handful of engine calls. The GUI
// side holds a priority-inheriting mutex for the whole of its claim, which
// the audio thread blocks on only when it must have the engine and finds it
// claimed (a full event queue): the GUI thread then runs at the audio
// thread's priority until its claim ends, whatever their cores.
//
// Threads: process(), blockStart() and the MIDI entries are for the audio
// thread and allocate nothing; setParameterChunk, setState and getState are
// not for it.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "synth/engine/MSynModuleGs.h"
#include "synth/plugin/pluginCore.h"
#include "synth/plugin/qn_16Pref.h"

class qn_16EditorLink;
class MWtblReader;

class qn_16Core : public pluginCore, public MSynModuleGs
{
  public:
    static constexpr int kParameters = 91;
    static constexpr int kChunkSize = 624;
    static constexpr int kPathOffset = 364;
    static constexpr int kPathSize = 260;
    enum Param
    {
        kMasterVolume = 0,
        kMasterTune = 2,
        kMasterKey = 3,
        kIgnoreBankSelect = 9,
        kFile = 16,
        kType = 66,
        kFileSelect = 67,
        kBankMsb = 68,
        kBankLsb = 69,
        kProgram = 70,
        kVol = 71,
        kPan = 72,
        kKey = 73,
        kTune = 74,
        kBend = 75,
        kAttack = 78,
        kDecay = 79,
        kRelease = 80,
        kCutoff = 81,
        kQ = 82,
        kVibRate = 83,
        kVibDepth = 84,
        kVibDelay = 85,
        kMono = 88
    };

    qn_16Core(int reserved, int count);
    ~qn_16Core() override;

    // ---- pluginCore slots.
    void process(float** in, float** out, long n) override;
    void reset() override;
    bool setParameter(int index, float v, bool force) override;
    bool setParameterChunk(int index, void* data) override;
    bool setParameterNormalized(int index, float v, bool force) override;
    void processMidi(int status, int channel, int data1, int data2, long delta) override;
    int processSysex(int size, char* data) override;

    // ---- Own slots (also the GS module's).
    int initialize() override;
    int masterVolumeSet(int port, uint8_t volume) override;
    int masterKeyShiftSet(int port, uint8_t key) override;
    int masterTuneSet(int port, int16_t tune) override;

    int init();
    void setParameter_(int index, float v);
    // Fills `chunk` (kChunkSize bytes, owned by the caller) with the state.
    void getState(uint8_t* chunk);
    // Restores a chunk; false (and nothing changes, the user is told why)
    // for null data, a size other than kChunkSize or a path field without a
    // terminator. A sound file that cannot be opened does not refuse it.
    bool setState(const void* data, int size);
    // True when the "file" parameter names a file that is not open.
    bool fileMissing() const { return missing_[0] != 0; }
    void setEditor(qn_16EditorLink* editor);
    // Any thread: the engine side reports through it while the GUI side may
    // attach or detach it.
    qn_16EditorLink* editorGet() const { return editor_.load(std::memory_order_acquire); }
    int prgNameGet(int rhythm, int bankMsb, int bankLsb, int program, int slot, char* text, int size);

    static int float2Int(float v, int n);
    static uint8_t float2Byte(float v, uint8_t n);
    static float int2Float(int i, int n) { return static_cast<float>(i) / static_cast<float>(n); }
    static float byte2Float(uint8_t b, uint8_t n) { return static_cast<float>(b) / static_cast<float>(n); }

    // Writes a mirrored value into a defined record (no links, no mapping).
    void mirrorValue(int index, float value);
    qn_16Pref& prefGet() { return *pref_; }

    bool activeGet() const { return active_.load(); }
    void activeSet(bool on) { active_.store(on); }

    // ---- Sound-file hand-over.
    // Audio thread, at the start of a block: applies a posted reader.
    void blockStart();
    // Processing is stopped (suspend, resume, sample rate or block size
    // change): applies a posted reader now and frees retired ones.
    void processingStopped();
    // Frees readers the audio thread retired. Not for the audio thread.
    void reapRetired();
    // True while a posted reader waits for the audio thread.
    bool fileChangePending() const { return pending_.load() != nullptr; }
    // Whether the audio thread may be running (set by the plug-in object
    // between resume and suspend). While false, changes apply at once.
    void audioRunningSet(bool on) { audioRunning_.store(on); }

    // ---- Who runs the engine while the plug-in is resumed.
    static constexpr int kAudioQuietMs = 100;
    // Audio thread, around each host call that runs the engine. Waits at
    // most a few hundred microseconds for a GUI-side claim to end; false
    // when it did not (the call then leaves the engine alone).
    bool audioEnter();
    // Audio thread: takes the engine however long a GUI-side claim lasts
    // (it lasts while the GUI side applies changes, see applyWhileAudioAway),
    // blocking on the claim's mutex only while a claim is seen; true when it
    // took the engine (audioLeave gives it back). False when the claim is
    // this very thread's own, further up its stack (a host calling in from
    // inside it), which no wait would end: the caller runs the engine under
    // that claim then and leaves nothing to give back.
    bool audioEnterAwaiting();
    void audioLeave();
    // Not for the audio thread: the GUI side's claim, false when the engine
    // is not free (the audio thread runs it or is taking it, or this claim
    // is already held). guiLeave ends a claim taken, on the thread that
    // took it.
    bool guiEnter();
    void guiLeave();
    // Not for the audio thread: applies waiting changes and a posted sound
    // file when the audio thread has been away for kAudioQuietMs, then frees
    // retired readers. The editor's and the host's idle call it.
    void idleApply();

  private:
    // The engine side of a parameter change: now, or queued for blockStart.
    void engineSet(int index, float v);
    void applyQueued();
    void sendController(uint8_t controller, uint8_t value);
    void sendProgram(uint8_t program);
    void sendChannel(uint8_t status, uint8_t d1, uint8_t d2, uint32_t length);
    // Swaps a posted reader in; true when one was taken.
    bool applyPending();
    void post(MWtblReader* reader);
    // Opens a sound file into a new reader and keeps the recent-files list
    // up to date; null when it cannot be opened (the user is told which
    // file, why and what happens instead). Reads the file: not for the audio thread.
    // `outcome` ends the message (what happens instead); null: no message.
    MWtblReader* openSoundFile(const char* path, const char* outcome);
    // Hands a reader to the audio side and names its file (null: none).
    void installSoundFile(MWtblReader* reader, const char* path);

    std::atomic<bool> active_{false};
    std::atomic<qn_16EditorLink*> editor_{nullptr};
    std::unique_ptr<qn_16Pref> pref_;

    std::atomic<MWtblReader*> pending_{nullptr};
    static constexpr int kRetiredSlots = 4;
    std::array<std::atomic<MWtblReader*>, kRetiredSlots> retired_{};
    std::atomic<bool> audioRunning_{false};
    // Applies waiting changes now when the audio thread is away; true when
    // it did (or nothing waited).
    bool applyWhileAudioAway();
    enum Owner : int
    {
        kFree = 0,
        kAudio = 1,
        kGui = 2
    };
    std::atomic<int> owner_{kFree};
    // Held by the GUI side for the whole of its claim: locked before owner_
    // becomes kGui, unlocked after it is free again, so a thread that blocks
    // on it waits for exactly that claim. Priority-inheriting, so the GUI
    // thread runs at the priority of an audio thread waiting on it, and
    // error-checking, so a thread that holds it is told so instead of
    // waiting for itself.
    struct ClaimMutex
    {
        ClaimMutex();
        ~ClaimMutex();
        ClaimMutex(const ClaimMutex&) = delete;
        ClaimMutex& operator=(const ClaimMutex&) = delete;
        pthread_mutex_t m;
    };
    ClaimMutex guiClaim_;
    std::atomic<int64_t> audioLeftNs_{0}; // steady clock at the audio thread's last call

    std::array<std::atomic<float>, kParameters> queued_{};
    std::array<std::atomic<bool>, kParameters> dirty_{};
    std::atomic<bool> anyDirty_{false};

    // Raw bytes of the undefined records' chunk entries, given back as they
    // came; 0xFFC00000 is the NaN that 0/0 gives on x86, which is what
    // states saved by earlier builds hold there.
    static constexpr uint32_t kUndefinedEntry = 0xFFC00000u;
    std::array<uint32_t, kParameters> undefinedEntries_{};
    // The path of a kept state whose file could not be opened ("" when
    // none): the same path failing again is not reported again.
    char missing_[kPathSize] = {};
};
