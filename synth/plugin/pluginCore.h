// pluginCore: the product-independent core of qn-0's plug-in framework.
//
// How the pieces fit:
//  - the parameter table: a fixed number of tParameter records, each with a
//    name, unit type, range, plain value, optional string or binary chunk,
//    a lock flag and links (outside floats that receive a copy of the value
//    on every change). Hosts and editors ask for display text, name, unit
//    label, plain and normalised value through getParameter(kind, ...);
//  - the sample clock (ticks) and the delayed-event queue (eventManager)
//    that process() advances;
//  - the MIDI side (pluginCoreMidi.cpp): held-note table under a tuning,
//    controller learning, controller and SysEx queues, hooks for products;
//  - the presets (pluginCorePresets.cpp): ".pre" text files in a product
//    folder, scanned, read, saved, loaded and deleted.
// The product core (qn_16Core) derives from it and overrides a few slots.
//
// Texts written into caller buffers are limited to kTextSize bytes with the
// terminator. Number texts do not depend on the locale (hosts set
// LC_NUMERIC).
//
// Threads: no locks of its own. Parameter calls may come from the host's
// audio thread (automation) and its GUI thread; they allocate nothing. The
// preset operations read and write files and are for the GUI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "synth/plugin/binaryLogger.h"
#include "synth/plugin/eventManager.h"

class pluginCore;

namespace qn
{

// The three operations whose form depends on the platform (the preset
// folder scan, preset saving and the preferences file name). The build
// chooses the default; the POSIX forms are used unless a plug-in installs
// others before it creates its core.
struct PlatformForms
{
    int (*slurpDirectory)(pluginCore& core, char* folder, char* parent);
    bool (*savePreset)(pluginCore& core, const char* folder, const char* name);
    // Writes the preferences file name into path (260 bytes); 0 or -1.
    int (*prefFileSpecSet)(char* path, const char* productName);
};
const PlatformForms& posixForms();
const PlatformForms& platformForms();
// null restores the POSIX forms.
void platformFormsSet(const PlatformForms* forms);

// The product's preset folder, with a trailing '/': $XDG_DATA_HOME (else
// ~/.local/share) / "Velmora Audio" / product. When it does not exist it is
// created (with its parents) and the answer is false; only a later call
// returns true.
bool getProductDir(const char* product, char* folder);
// The folder of the loaded plug-in file (bundleId is not used here).
bool getPluginBundleDir(const char* bundleId, char* folder);

constexpr int kTextSize = 24;
constexpr int kFolderSize = 512;
} // namespace qn

class pluginCore : public eventListener
{
  public:
    // A parameter's value: written by whichever thread changes it (the
    // engine mirrors what MIDI changes on the audio thread) while the host
    // and the editor read it on theirs, so it is a relaxed atomic that
    // copies and converts like a float.
    class SharedValue
    {
      public:
        SharedValue(float v = 0.0f) : v_(v) {}
        SharedValue(const SharedValue& o) : v_(float(o)) {}
        SharedValue& operator=(const SharedValue& o) { return *this = float(o); }
        SharedValue& operator=(float v)
        {
            v_.store(v, std::memory_order_relaxed);
            return *this;
        }
        operator float() const { return v_.load(std::memory_order_relaxed); }

      private:
        std::atomic<float> v_;
    };

    struct tParameter
    {
        char name[24] = {};
        SharedValue value = 0.0f;
        std::vector<uint8_t> chunk; // chunkLen bytes for types 28 and 29
        char* string = nullptr;     // never set
        int32_t type = 0;
        int32_t chunkLen = 0;
        float min = 0.0f, max = 0.0f, def = 0.0f;
        std::vector<float*> links;
        bool locked = false;
        bool defined = false; // set by addParameter; a record never defined ignores changes
    };

    struct tPreset
    {
        char name[24] = {};
        int32_t count = 0;
        char parent[24] = {};
        char path[384] = {};
        std::vector<tParameter> parameters; // name, type, chunkLen and value filled
    };

    struct tMidiNote
    {
        int32_t channel = 0;
        int32_t note = 0;
        int32_t velocity = 0;
        float frequency = 0.0f;
        int32_t reserved = 0;
    };

    struct _tMidiMessage
    {
        int32_t unused = 0;
        int32_t channel = 0;
        int32_t controller = 0;
        int32_t value = 0;
        int32_t zero = 0;
    };

    struct tMidiSysex
    {
        int32_t size = 0;
        std::vector<uint8_t> bytes;
    };

    // Unit types.
    enum
    {
        kTypeOnOff = 2,
        kTypeLogHz = 27,
        kTypeString = 28,
        kTypeChunk = 29,
        kTypeCount = 30
    };
    // The controller and SysEx queues keep at most this many entries (the
    // oldest go first): nothing in this system reads them.
    static constexpr size_t kQueueMax = 256;

    pluginCore(int32_t reserved, int32_t count, long version);
    ~pluginCore() override;
    pluginCore(const pluginCore&) = delete;
    pluginCore& operator=(const pluginCore&) = delete;

    // ---- Parameters and processing.
    void handleEvent(void* data) override;
    // kind 0 display, 1 name, 2 and 8 unit label (into text); 3 normalised,
    // 4 value, 5 min, 6 max, 7 default, 9 type, 10 chunkLen. -1 for an
    // invalid index or kind, or a text kind with null text.
    virtual float getParameter(int kind, int index, char* text);
    virtual int getParameterChunk(int index, void* dst);
    // Always a finite value within 0..1 for a valid index (0 for a record
    // never defined, whose range is empty); -1 for an invalid one.
    virtual float getParameterNormalized(int index);
    virtual long getVersion();
    virtual void process(float** in, float** out, long n);
    virtual void reset();
    virtual bool setParameter(int index, float v, bool force);
    virtual bool setParameterChunk(int index, void* data);
    virtual bool setParameterNormalized(int index, float n, bool force);
    virtual void setVersion(long v);

    // ---- Presets (GUI thread: files).
    virtual int deletePreset(const char* folder, const char* name);
    virtual int findPreset(const char* name);
    virtual int getCurrentPresetIndex();
    virtual void getCurrentPresetName(char* text);
    virtual int getNumPresets();
    virtual void getPresetName(int index, char* text);
    virtual void getPresetParent(const char* name, char* parent);
    virtual void getPresetParent(int index, char* parent);
    virtual void loadPreset(int index);
    virtual void nextPreset();
    virtual void prevPreset();
    virtual void readPreset(const char* path, const char* parent);
    virtual bool savePreset(const char* folder, const char* name);
    virtual int slurpDirectory(char* folder, char* parent);
    virtual void stripSpecialChars(char* text);

    // ---- MIDI.
    virtual int controlChange(int controller, int value);
    virtual int noteOn(int note, int velocity);
    virtual int noteOff(int note);
    virtual void processMidi(int status, int channel, int data1, int data2, long delay);
    virtual int processSysex(int size, char* data);
    virtual void setTuning(float frequencyOfA);
    virtual int sysex(int size, char firstByte);

    // ---- Non-virtual.
    void addParameter(int index, const char* name, int type, float min, float max, float def, bool locked,
                      int chunkLen);
    void addEffectLink(int index, float* target);
    // Forgets target wherever it is a link (its owner is going away).
    void removeEffectLink(float* target);
    void lockParameter(int index, bool locked);
    int getParameterCount() const { return count_; }
    long getTicks() const { return ticks_; }
    eventManager& events() { return eventManager_; }
    const tParameter* parameterGet(int index) const { return valid(index) ? &params_[index] : nullptr; }

    void setMidiLearn(int parameter) { learnTarget_ = parameter; }
    void setMidiUnlearn(int parameter);
    int getMidiLearn(int controller) const { return learnMap_[controller & 0x7F]; }
    int getMidiNoteCount() const { return noteCount_; }
    float getMidiNoteTableFreq(int note) const { return (note >= 0 && note < 128) ? noteFreq_[note] : 0.0f; }
    int getMidiNoteChannel(int index) const;
    int getMidiNoteNumber(int index) const;
    int getMidiNoteVelocity(int index) const;
    float getMidiNoteFreq(int index) const;
    long getMidiNoteReserved(int index) const;
    void setMidiNoteReserved(int index, long value);
    int findMidiNoteIndex(int note) const;
    void deleteNote(int index);
    const std::deque<_tMidiMessage>& controllerQueue() const { return ccQueue_; }
    const std::deque<tMidiSysex>& sysexQueue() const { return sysexQueue_; }

    // Writes the preset file for the current parameters (the text format
    // both platform forms share); false when it cannot be created or written.
    bool writePresetFile(const std::string& file, const char* name);
    // The part of savePreset after the file was written: appends a new
    // preset, or refreshes an existing one. Returns true for a new one.
    bool presetSaved(const std::string& file, const char* name, bool existed);
    // The POSIX forms.
    int slurpDirectoryPosix(char* folder, char* parent, int depth);
    bool savePresetPosix(const char* folder, const char* name);
    binaryLogger& logger() { return *logger_; }

  protected:
    bool valid(int index) const { return index >= 0 && index < count_; }
    void linksUpdate(tParameter& p);

    std::unique_ptr<tParameter[]> params_;
    eventManager eventManager_;
    std::unique_ptr<binaryLogger> logger_;
    int32_t reserved_;
    int32_t count_;
    long version_;
    long ticks_ = 0;

    std::vector<tPreset> presets_;
    int presetCurrent_ = -1;

    std::vector<tMidiNote> notes_;
    int32_t noteCount_ = 0;
    std::deque<_tMidiMessage> ccQueue_;
    std::deque<tMidiSysex> sysexQueue_;
    float noteFreq_[128] = {};
    int32_t learnMap_[128];
    int32_t learnTarget_ = -1;
};
