// qn_16Editor: qn-0's plug-in window. One fixed 570 x 265 panel of knobs,
// menus and step buttons for the master settings and part 0, a MIDI light,
// and two full-window views drawn over it: the about view and the inactive
// view shown while the host has switched the plug-in off.
//
// The editor object lives as long as the plug-in object, which links it to
// the core before any window can open; the window exists between open and
// close, and close releases every view and dialog object that open made.
//
// Two threads talk to it:
// - The host's GUI thread: open, close, idle, valueChanged, keys and wheel.
//   Everything that touches a view happens here.
// - Whatever thread drives the core (the audio thread for MIDI and
//   automation) calls the link's setParameter and midiIn. These only store
//   the value into an atomic slot and set the parameter's bit in a dirty
//   mask (or raise the MIDI flag); they allocate nothing and never touch a
//   view. idle takes the mask and applies the values to the controls, the
//   menus and the program-menu bookkeeping.
// Changes made on the panel go to the host as automation through the plug-in
// object's setParameterAutomated; only the sound-file operations call the
// core directly.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/vst2/AEffGUIEditor.h"
#include "platform/vstgui/Controls.h"
#include "synth/plugin/qn_16EditorLink.h"

class qn_16Core;
class CLed;
class DialogView;

class qn_16Editor : public AEffGUIEditor, public vstgui::CControlListener, public qn_16EditorLink
{
  public:
    static constexpr int kWidth = 570;
    static constexpr int kHeight = 265;
    static constexpr int kParameters = 91;
    static constexpr int kSlotPathSize = 260;
    // Command tags of the editor's own controls.
    enum Tag : long
    {
        kTagFileMenu = 92,
        kTagEditMenu = 93,
        kTagSetupMenu = 94,
        kTagHelpMenu = 95,
        kTagSlotMenu = 97,
        kTagProgMinus1 = 98,
        kTagProgPlus1 = 99,
        kTagProgMinus10 = 100,
        kTagProgPlus10 = 101,
        kTagVariationDown = 102,
        kTagVariationUp = 103
    };
    // A clock in milliseconds for the MIDI light's time-out.
    using TickSource = uint32_t (*)();

    explicit qn_16Editor(AudioEffect* effect);
    ~qn_16Editor() override;

    // ---- Host editor calls (GUI thread).
    bool open(void* systemWindow) override;
    void close() override;
    void idle() override;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    bool onWheel(float distance) override;
    void valueChanged(vstgui::CDrawContext* context, vstgui::CControl* control) override;

    // ---- The core's link (any thread; real-time safe: atomics only).
    void setParameter(int index, float value) override;
    void midiIn(int part) override;
    void viewRequestSet(int view) override;
    // True while the window exists (GUI thread).
    bool keysRequired() override;

    // ---- GUI thread.
    void setCore(qn_16Core* core);
    void setPart(int part);
    void viewSwitch(int view);
    void setFileMenu();
    void setVariation(bool up);
    void setProgram(int delta, bool fromMenu);

    int viewRequestGet() const { return viewRequest_.load(); }
    int viewShownGet() const { return viewShown_; }
    void tickSourceSet(TickSource source) { ticks_ = source ? source : &AEffGUIEditor::getTicks; }
    // The control of a tag (null while closed or for a tag without one).
    vstgui::CControl* controlGet(long tag) const;
    CLed* ledGet() const { return led_; }
    DialogView* dialogGet(int view) const;
    int programCountGet() const { return programCount_; }

  private:
    // Applies a parameter value to the controls (GUI thread).
    void showParameter(int index, float value);
    // Applies what the other thread stored since the last idle.
    void applyPending();
    void programListRebuild();
    void programReselect();
    void ledUpdate();
    void fileMenuChosen(long entry);
    void setupMenuChosen(long entry);
    void helpMenuChosen(long entry);
    void stepButton(long tag, float value);
    // Loads a sound file into the slot of the slot menu and shows the result.
    void loadFile(const char* path);
    // Shows the slot's file (read back from the core) in the slot menu.
    // emptyMark: what an empty slot shows after "N: ".
    void slotEntryShow(int slot, const char* emptyMark);
    void automate(int index, float value);
    float coreValue(int index) const;

    template <class T> T* attach(T* control, long tag);
    vstgui::COptionMenu* menuMake(long tag, const vstgui::CRect& size, vstgui::CBitmap* background,
                                  long style);
    vstgui::COptionMenu* menuGet(long tag) const;

    qn_16Core* core_ = nullptr;
    vstgui::CBitmap* background_ = nullptr;
    std::atomic<int> viewRequest_{-1};
    int viewShown_ = -1;
    int part_ = 0;

    // Controls by tag (tags 0..103; null while closed).
    static constexpr long kTagCount = 104;
    std::array<vstgui::CControl*, kTagCount> controls_{};
    CLed* led_ = nullptr; // one reference of our own while the window is open
    std::array<std::unique_ptr<DialogView>, 2> dialogs_;

    bool programChanged_ = false;
    int programListLevel_ = 0;
    int programCount_ = 0;
    std::array<int, 128> programToEntry_{};
    std::array<int, 128> entryToProgram_{};
    bool inIdle_ = false;
    bool buttonHeld_ = false;
    TickSource ticks_ = &AEffGUIEditor::getTicks;

    // Hand-over from the thread that drives the core.
    std::array<std::atomic<float>, kParameters> pendingValue_{};
    std::array<std::atomic<uint64_t>, 2> pendingMask_{};
    std::atomic<bool> midiPending_{false};
};
