/*
 * Builds the plug-in's panel, keeps its controls in step with the core's parameters and turns user
 * actions into automated parameter changes or sound-file loads. Reports from the core may come on
 * any thread, so setParameter and midiIn just store and flag, and idle later carries them to the
 * controls through showParameter. In the other direction valueChanged, the keys and the wheel lead
 * to automate, while file choices go straight to the core. The program list is rebuilt and
 * reselected from idle too, driven by programListLevel_ and programChanged_. setCore must come
 * before open, which reads its starting values from the core; close undoes open so that the window
 * can be opened again.
 */
#include "synth/plugin/qn_16Editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/vst2/AudioEffect.h"
#include "platform/win/MessageSink.h"
#include "platform/win/Process.h"
#include "synth/plugin/qn_16Core.h"
#include "synth/plugin/qn_16EditorBitmaps.h"
#include "synth/plugin/qn_16EditorViews.h"

using namespace vstgui;

namespace
{

constexpr const char* kCaption = "qn-0";
// The maker's web page, opened by Help > quarnel...
constexpr const char* kMakerPage = "https://www.quarnel.com/";

// Knob pictures in the strip bitmap, stacked vertically; open divides the strip's height by this
// to get the height of one picture.
constexpr int kKnobFrames = 29;

// Place of one knob. The tag is also the core's parameter index, which lets open ask the core for
// the knob's default value and lets showParameter find the knob from a changed parameter.
struct KnobPlace
{
    long tag, left, top;
};
constexpr KnobPlace kKnobs[] = {
    {0, 14, 200},  {2, 149, 200}, {71, 14, 24},  {74, 149, 24}, {78, 339, 24}, {79, 384, 24},
    {80, 429, 24}, {81, 294, 24}, {82, 294, 75}, {83, 339, 75}, {84, 384, 75}, {85, 429, 75},
};

// Place of one step button. These tags are the editor's own and name no core parameter;
// valueChanged sends them to stepButton.
struct StepPlace
{
    long tag, bitmap, left, top;
};
constexpr StepPlace kSteps[] = {
    {qn_16Editor::kTagVariationDown, 10054, 369, 175}, {qn_16Editor::kTagVariationUp, 10055, 385, 175},
    {qn_16Editor::kTagProgMinus10, 10052, 407, 175},   {qn_16Editor::kTagProgMinus1, 10050, 424, 175},
    {qn_16Editor::kTagProgPlus1, 10051, 439, 175},     {qn_16Editor::kTagProgPlus10, 10053, 455, 175},
};

// Part parameters the panel shows, in the order setPart reads them.
constexpr int kPartShown[] = {66, 67, 68, 69, 70, 71, 73, 74, 75, 78, 79, 80, 81, 82, 83, 84, 85, 88};

// Shorthand for the core's conversion between a normalised value and a step number. The same n
// must be used in both directions: a key shift has n = 48, so entry 30 is stored as 30 / 48 =
// 0.625.
int float2Int(float v, int n)
{
    return qn_16Core::float2Int(v, n);
}
float int2Float(int i, int n)
{
    return qn_16Core::int2Float(i, n);
}

// The file's name with its extension: what follows the last separator of
// either kind (stored paths may come from Windows).
const char* fileTitle(const char* path)
{
    const char* title = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            title = p + 1;
    return title;
}

// A bitmap reference that is dropped at the end of the scope (controls keep
// their own).
struct Bitmap
{
    // A new CBitmap starts with one reference, and that is the one the destructor drops. Copying
    // is forbidden because two owners would drop it twice.
    explicit Bitmap(long id) : bitmap(new CBitmap(id)) {}
    ~Bitmap() { bitmap->forget(); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    CBitmap* operator->() const { return bitmap; }
    operator CBitmap*() const { return bitmap; }
    CBitmap* bitmap;
};

// Rectangle at a place for a bitmap whose pictures are stacked vertically: with frames = 2, a face
// 40 high gives a control 20 high. The width is not divided.
CRect sized(long left, long top, const CBitmap* b, long frames = 1)
{
    return CRect(left, top, left + b->getWidth(), top + b->getHeight() / frames);
}

} // namespace

qn_16Editor::qn_16Editor(AudioEffect* effect) : AEffGUIEditor(effect)
{
    // The image table is set before the first CBitmap is created, since the bitmaps below are
    // asked for by number alone.
    CBitmap::setBuiltinImages(&qn::EditorBitmapFiles());
    background_ = new CBitmap(10001);
    // The panel has one fixed size; a missing image must not make it vanish.
    const long w = background_->isLoaded() ? background_->getWidth() : kWidth;
    const long h = background_->isLoaded() ? background_->getHeight() : kHeight;
    rect.left = 0;
    rect.top = 0;
    rect.right = static_cast<VstInt16>(w);
    rect.bottom = static_cast<VstInt16>(h);
    // -1 means that the program has no entry in the list; programReselect then shows it as an
    // extra line.
    programToEntry_.fill(-1);
}

qn_16Editor::~qn_16Editor()
{
    // The frame goes before the editor's own reference to the background that the frame draws.
    close();
    background_->forget();
}

void qn_16Editor::setCore(qn_16Core* core)
{
    if (!core_ && core)
    {
        // The link is made both ways: the editor reads values from the core, and the core reports
        // changes back through the pointer given here.
        core_ = core;
        core_->setEditor(this);
    }
    else if (!core && core_)
    {
        core_->setEditor(nullptr);
    }
}

// ------------------------------------------------------------------ window

template <class T> T* qn_16Editor::attach(T* control, long tag)
{
    // A tag outside the table still puts the control in the frame, but controlGet will not find
    // it.
    if (tag >= 0 && tag < kTagCount)
        controls_[static_cast<size_t>(tag)] = control;
    frame->addView(control);
    return control;
}

COptionMenu* qn_16Editor::menuMake(long tag, const CRect& size, CBitmap* background, long style)
{
    // The editor is passed as the listener, so a choice in the menu arrives in valueChanged with
    // this tag.
    auto* menu = new COptionMenu(size, this, tag, background, nullptr, style);
    menu->setFont(kNormalFontVerySmall);
    menu->setFontColor(kWhiteCColor);
    menu->setHoriAlign(kCenterText);
    menu->setTransparency(true);
    return attach(menu, tag);
}

CControl* qn_16Editor::controlGet(long tag) const
{
    return tag >= 0 && tag < kTagCount ? controls_[static_cast<size_t>(tag)] : nullptr;
}

COptionMenu* qn_16Editor::menuGet(long tag) const
{
    // Null both for a missing control and for one that is not a menu, so one test at the caller
    // covers the two cases, as well as a closed window, whose table is empty.
    return dynamic_cast<COptionMenu*>(controlGet(tag));
}

DialogView* qn_16Editor::dialogGet(int view) const
{
    // -1 stands for the plain panel and gives null like any other number outside 0 and 1; idle and
    // viewSwitch use that to tell a dialog view from the panel.
    return view == 0 || view == 1 ? dialogs_[static_cast<size_t>(view)].get() : nullptr;
}

float qn_16Editor::coreValue(int index) const
{
    // The first argument of getParameter picks what is asked for: 3 is the current value here, 7
    // the default value in open and 10 the data size in slotEntryShow.
    return core_ ? core_->getParameter(3, index, nullptr) : 0.0f;
}

bool qn_16Editor::open(void* systemWindow)
{
    if (frame)
        return true; // already open
    if (!core_)
        return false;
    AEffGUIEditor::open(systemWindow);
    // Everything below is read from the core; what the other thread stored
    // before is out of date.
    for (auto& m : pendingMask_)
        m.store(0);
    midiPending_.store(false);

    frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), systemWindow, this);
    frame->setBackground(background_);

    {
        // The block bounds the life of this reference to the strip; the knobs hold their own and
        // keep the bitmap alive.
        Bitmap strip(10030);
        const long frameHeight = strip->getHeight() / kKnobFrames;
        for (const KnobPlace& k : kKnobs)
        {
            auto* knob = new CAnimKnob(CRect(k.left, k.top, k.left + strip->getWidth(), k.top + frameHeight),
                                       this, k.tag, kKnobFrames, frameHeight, strip);
            knob->setDefaultValue(core_->getParameter(7, static_cast<int>(k.tag), nullptr));
            attach(knob, k.tag);
        }
        // Parameters 0 and 2 are not in kPartShown, so setPart would leave these two knobs unset.
        showParameter(0, coreValue(0));
        showParameter(2, coreValue(2));
    }

    Bitmap program(10040), slot(10041), type(10042), small(10043);
    menuMake(kTagFileMenu, CRect(20, 3, 55, 17), nullptr, 0);
    setFileMenu();

    COptionMenu* edit = menuMake(kTagEditMenu, CRect(55, 3, 90, 17), nullptr, 0);
    for (const char* e : {"Edit", "-", "Copy", "Paste"})
        edit->addEntry(e);
    edit->setCurrent(0, true);
    // Several entries can carry ticks here, which lets the tick of "Ignore Bank Select" stay while
    // the title remains the current entry.
    COptionMenu* setup = menuMake(kTagSetupMenu, CRect(90, 3, 125, 17), nullptr, kMultipleCheckStyle);
    for (const char* e : {"Setup", "-", "Reset Envelope Generator", "Reset Filter", "Reset Vibrato", "-",
                          "Ignore Bank Select"})
        setup->addEntry(e);
    // Entry numbers count the separators: "Setup" is 0, the first "-" is 1, the resets are 2 to 4,
    // the second "-" is 5 and this one is 6. setupMenuChosen and showParameter use the same
    // numbers, so a new entry in the middle shifts them.
    setup->checkEntry(6, coreValue(qn_16Core::kIgnoreBankSelect) >= 0.5f);
    setup->setCurrent(0, true);
    // The title is a heading and not a setting, so it must not keep a tick from being made
    // current.
    setup->checkEntry(0, false);
    COptionMenu* help = menuMake(kTagHelpMenu, CRect(125, 3, 160, 17), nullptr, 0);
    for (const char* e : {"Help", "-", "quarnel...", "About..."})
        help->addEntry(e);
    help->setCurrent(0, true);

    char text[COptionMenu::kMaxEntryText];
    const auto numbers = [&](COptionMenu* menu, int from, int to, const char* format)
    {
        for (int i = from; i <= to; ++i)
        {
            std::snprintf(text, sizeof text, format, i);
            menu->addEntry(text);
        }
    };
    // Menus made here hold a single constant entry; their tags have no case in valueChanged, so
    // choosing the entry changes nothing.
    const auto fixed = [&](long tag, long left, long top, const char* entry)
    {
        COptionMenu* menu = menuMake(tag, sized(left, top, small), small, kCheckStyle);
        menu->addEntry(entry);
        menu->setCurrent(0, false);
    };
    // The 49 entries run from -24 to +24, so entry k means a shift of k - 24: entry 24 is +0 and
    // corresponds to the value 24 / 48 = 0.5.
    numbers(menuMake(qn_16Core::kMasterKey, sized(104, 216, small), small, kCheckStyle), -24, 24, " %+2d");
    showParameter(qn_16Core::kMasterKey, coreValue(qn_16Core::kMasterKey));
    fixed(8, 104, 189, "4");
    fixed(64, 486, 40, "-");
    numbers(menuMake(qn_16Core::kKey, sized(104, 40, small), small, kCheckStyle), -24, 24, " %+2d");
    numbers(menuMake(qn_16Core::kBend, sized(199, 92, small), small, kCheckStyle), 0, 24, "%d");
    COptionMenu* mono = menuMake(qn_16Core::kMono, sized(244, 92, small), small, kCheckStyle);
    mono->addEntry("off");
    mono->addEntry("on");
    fixed(65, 244, 124, "1");

    // The menu gets one entry, for slot 0. slotEntryShow ignores slots beyond the menu's entries,
    // so changes of parameters 17 to 63 leave this text alone.
    COptionMenu* slots = menuMake(kTagSlotMenu, sized(14, 156, slot), slot, kCheckStyle);
    slots->addEntry("");
    slotEntryShow(0, "-----");

    // One blank entry holds the place until idle fills the list through programListRebuild.
    menuMake(qn_16Core::kProgram, sized(280, 156, program), program, kCheckStyle)->addEntry("");
    programChanged_ = true;
    COptionMenu* msb = menuMake(qn_16Core::kBankMsb, sized(293, 124, small), small, kCheckStyle);
    COptionMenu* lsb = menuMake(qn_16Core::kBankLsb, sized(328, 124, small), small, kCheckStyle);
    for (int i = 0; i <= 127; ++i)
    {
        std::snprintf(text, sizeof text, "%d", i);
        msb->addEntry(text);
        lsb->addEntry(text);
    }
    // Work waiting for the program list: 0 is none, 1 is a rebuild that drops the shown name, 2 is
    // a rebuild that keeps the shown name as an extra entry until the program is selected anew.
    programListLevel_ = 1;
    COptionMenu* types = menuMake(qn_16Core::kType, sized(363, 124, type), type, kCheckStyle);
    for (const char* e : {"melodic instrument", "drum instrument 1", "drum instrument 2"})
        types->addEntry(e);
    fixed(96, 525, 40, "1");

    for (const StepPlace& s : kSteps)
    {
        Bitmap face(s.bitmap);
        // The face holds two pictures, one above the other, so the button is half as high as its
        // bitmap.
        auto* button =
            new CKickButton(sized(s.left, s.top, face, 2), this, s.tag, face->getHeight() / 2, face);
        button->setTransparency(true);
        attach(button, s.tag);
    }
    {
        Bitmap lit(10020), dark(10021);
        led_ = new CLed(sized(492, 72, lit), lit, dark);
        led_->remember(); // ours; the frame holds the other while attached
        frame->addView(led_);
    }

    dialogs_[0] = std::make_unique<DialogViewAbout>(this, 10002);
    dialogs_[1] = std::make_unique<DialogView>(this, 10003);
    for (auto& d : dialogs_)
        if (!d->open())
            return false;
    // While the core is inactive the part's values are not read yet; viewSwitch reads them when
    // the panel comes back.
    if (core_->activeGet())
        setPart(part_);
    else
        viewSwitch(1); // the inactive view covers the panel at once
    return true;
}

void qn_16Editor::close()
{
    // The dialog views go first, while the frame they were shown in exists.
    for (auto& d : dialogs_)
    {
        // Removing with true drops the reference that viewSwitch took for the frame; the reset
        // below then lets go of the dialog's own. A view left in the frame would be released with
        // it.
        if (d && frame && d->viewGet() && frame->isChild(d->viewGet()))
            frame->removeView(d->viewGet(), true);
        d.reset();
    }
    delete frame; // releases every control still attached
    frame = nullptr;
    // The editor's own reference to the LED outlives the frame, so the LED is valid here whether
    // or not it was attached.
    if (led_)
        led_->forget();
    led_ = nullptr;
    // The controls went with the frame, so these pointers must not survive it; controlGet returns
    // null from here on.
    controls_.fill(nullptr);
    viewShown_ = -1;
    // A press cut short by closing sends no release, and a flag left set would swallow the first
    // step after the next open.
    buttonHeld_ = false;
    inIdle_ = false;
    AEffGUIEditor::close();
}

bool qn_16Editor::keysRequired()
{
    return frame != nullptr;
}

// ------------------------------------------------------------ core to panel

void qn_16Editor::setParameter(int index, float value)
{
    // Any thread: store and flag; idle shows it.
    if (index < 0 || index >= kParameters)
        return;
    // The value is written before its bit is raised with release order, and applyPending takes the
    // bit with acquire order, so it never sees the bit with an older value. Index 70 lands in word
    // 1, bit 6. Several changes before one idle leave one bit and the latest value.
    pendingValue_[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
    pendingMask_[static_cast<size_t>(index / 64)].fetch_or(uint64_t{1} << (index % 64),
                                                           std::memory_order_release);
}

void qn_16Editor::midiIn(int part)
{
    // Any thread. A note that comes while a dialog view is shown lights nothing.
    if (part == 0 && viewRequest_.load(std::memory_order_relaxed) == -1)
        midiPending_.store(true, std::memory_order_release);
}

void qn_16Editor::viewRequestSet(int view)
{
    // Just a request: the next idle compares it with viewShown_ and does the switch on its own
    // thread.
    viewRequest_.store(view);
}

void qn_16Editor::applyPending()
{
    for (size_t word = 0; word < pendingMask_.size(); ++word)
    {
        // Taking and clearing the word in one step loses nothing: a bit raised afterwards stays
        // for the next idle.
        uint64_t mask = pendingMask_[word].exchange(0, std::memory_order_acquire);
        while (mask)
        {
            const int bit = __builtin_ctzll(mask);
            // Clears the lowest set bit, the one just read. With bits 6 and 9 set in word 1, the
            // loop shows parameters 70 and then 73.
            mask &= mask - 1;
            const int index = static_cast<int>(word * 64) + bit;
            showParameter(index, pendingValue_[static_cast<size_t>(index)].load(std::memory_order_relaxed));
        }
    }
    // The flag is cleared first whatever the other tests say, so a note that came before a dialog
    // view opened does not light the LED when the panel returns. A note while the LED is lit
    // restarts its time.
    if (midiPending_.exchange(false, std::memory_order_acquire) && viewRequest_.load() == -1 && led_)
    {
        led_->lightTime = ticks_();
        led_->setValue(1.0f);
        led_->lit = true;
    }
}

void qn_16Editor::showParameter(int index, float value)
{
    // The helpers skip a control that does not exist, so a value may arrive for a parameter the
    // panel does not show.
    const auto knob = [&](int tag)
    {
        if (CControl* c = controlGet(tag))
            c->setValue(value);
    };
    const auto select = [&](int tag, long entry, bool countSeparators)
    {
        if (COptionMenu* m = menuGet(tag))
            m->setCurrent(entry, countSeparators);
    };
    switch (index)
    {
    case 0:
    case 2:
        knob(index);
        return;
    case qn_16Core::kMasterKey:
        select(index, std::clamp(float2Int(value, 48), 0, 48), true);
        return;
    case qn_16Core::kIgnoreBankSelect:
        if (COptionMenu* m = menuGet(kTagSetupMenu))
            m->checkEntry(6, value >= 0.5f);
        return;
    default:
        break;
    }
    // A slot's file changed: the slot text is read again from the core, not from the value passed,
    // and the File menu is rebuilt because opening a file can also change the recent-files list.
    if (index >= 16 && index <= 63)
    {
        if (menuGet(kTagSlotMenu))
        {
            slotEntryShow(index - 16, "--------");
            setFileMenu();
        }
        return;
    }
    // What follows belongs to the part: parameters 64 to 90, shown for part 0.
    if (index < 64 || index > 90 || part_ != 0)
        return;
    switch (index)
    {
    case qn_16Core::kType:
        select(index, float2Int(value, 2), true);
        // Another type means another set of names, so the old name is not carried over.
        programListLevel_ = 1;
        break;
    case qn_16Core::kFileSelect:
        programListLevel_ = 2;
        select(kTagSlotMenu, float2Int(value, 127), true);
        break;
    case qn_16Core::kBankMsb:
    case qn_16Core::kBankLsb:
        // The new bank's list appears while the name of the old program stays selected, until a
        // program change sets programChanged_. In MIDI a bank select takes effect with the program
        // change that follows it.
        programListLevel_ = 2;
        break;
    case qn_16Core::kProgram:
        programChanged_ = true;
        break;
    case qn_16Core::kVol:
    case qn_16Core::kTune:
    case 78:
    case 79:
    case 80:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
        knob(index);
        break;
    case qn_16Core::kKey:
        select(index, std::clamp(float2Int(value, 48), 0, 48), true);
        break;
    case qn_16Core::kBend:
        // The bend list starts at 0, so entry and value are the same number: 2 / 24 selects "2".
        select(index, std::clamp(float2Int(value, 24), 0, 24), false);
        break;
    case qn_16Core::kMono:
        select(index, value >= 0.5f ? 1 : 0, true);
        break;
    default:
        break;
    }
}

void qn_16Editor::setPart(int)
{
    part_ = 0; // this edition shows part 0 only
    // The order matters for the list level: the type asks for level 1 and the file and bank
    // parameters after it raise that to 2, while parameter 70 sets programChanged_ for the
    // reselection that follows.
    for (int i : kPartShown)
        showParameter(i, coreValue(i));
}

// ------------------------------------------------------------------- idle

void qn_16Editor::idle()
{
    if (!frame)
        return;
    // Changes the audio thread would apply, applied here while the host
    // makes no process call.
    if (core_)
        core_->idleApply();
    // Stored changes go to the controls before the list work below, which depends on the flags
    // they set.
    applyPending();
    const int request = viewRequest_.load();
    if (DialogView* d = dialogGet(request))
    {
        d->idle();
    }
    else if (request == -1 && !inIdle_)
    {
        // Guards the list and LED work against a nested idle call, which would otherwise empty or
        // refill a list already being built.
        inIdle_ = true;
        // One of the two runs per idle, the rebuild first: the reselection looks the program up in
        // programToEntry_, which must already describe the new list. With both waiting, the
        // reselection comes at the next idle.
        if (menuGet(qn_16Core::kProgram) && programListLevel_ >= 1)
            programListRebuild();
        else if (menuGet(qn_16Core::kProgram) && programChanged_)
            programReselect();
        ledUpdate();
        inIdle_ = false;
    }
    if (request != viewShown_)
        viewSwitch(request);
    AEffGUIEditor::idle();
}

void qn_16Editor::programListRebuild()
{
    COptionMenu* menu = menuGet(qn_16Core::kProgram);
    char saved[COptionMenu::kMaxEntryText] = {};
    const bool keep = programListLevel_ == 2;
    // The shown name must be read before the entries are removed below.
    if (keep)
        menu->getCurrent(saved, false);
    const int type = float2Int(coreValue(qn_16Core::kType + part_), 2);
    const int msb = float2Int(coreValue(qn_16Core::kBankMsb + part_), 127);
    const int lsb = float2Int(coreValue(qn_16Core::kBankLsb + part_), 127);
    const int slot = float2Int(coreValue(qn_16Core::kFileSelect + part_), 127);
    if (COptionMenu* m = menuGet(qn_16Core::kBankMsb))
        m->setCurrent(msb, false);
    if (COptionMenu* m = menuGet(qn_16Core::kBankLsb))
        m->setCurrent(lsb, false);
    menu->removeAllEntry();
    programCount_ = 0;
    char text[COptionMenu::kMaxEntryText];
    for (int program = 0; program < 128; ++program)
    {
        // Zero means that the file has this program and its name is in text; programs without a
        // name get no entry.
        if (core_->prgNameGet(type, msb, lsb, program, slot, text, 255) == 0)
        {
            menu->addEntry(text);
            // The two tables are inverse to each other for listed programs. If the file holds only
            // programs 0 and 5, then programToEntry_[5] is 1, entryToProgram_[1] is 5 and
            // programCount_ ends at 2.
            programToEntry_[static_cast<size_t>(program)] = programCount_;
            entryToProgram_[static_cast<size_t>(programCount_)] = program;
            ++programCount_;
        }
        else
        {
            programToEntry_[static_cast<size_t>(program)] = -1;
        }
    }
    if (keep)
    {
        menu->addEntry("-");
        menu->addEntry(saved);
        // Separators are not counted here, so the saved name right after the "-" has the number
        // programCount_: with two programs, entries 0 and 1 are real and 2 is the saved name.
        // setProgram rejects that number as no real program.
        menu->setCurrent(programCount_, false);
    }
    programListLevel_ = 0;
}

void qn_16Editor::programReselect()
{
    COptionMenu* menu = menuGet(qn_16Core::kProgram);
    const int program = std::clamp(float2Int(coreValue(qn_16Core::kProgram + part_), 127), 0, 127);
    const int entry = programToEntry_[static_cast<size_t>(program)];
    if (entry == -1)
    {
        // A program the file does not hold: shown after a separator.
        char text[COptionMenu::kMaxEntryText];
        std::snprintf(text, sizeof text, "%d: %s", program, "-----");
        // The separator and extra line are already there, from a rebuild or an earlier miss, so
        // the text is replaced in place. setEntry counts the separator, hence programCount_ + 1,
        // while setCurrent below does not.
        if (menu->getNbEntries() >= programCount_ + 2)
        {
            menu->setEntry(programCount_ + 1, text);
        }
        else
        {
            while (menu->getNbEntries() > programCount_)
                menu->removeEntry(menu->getNbEntries() - 1);
            menu->addEntry("-");
            menu->addEntry(text);
        }
        menu->setCurrent(programCount_, false);
    }
    else
    {
        // The real entry is selected before the extras are removed from the end, so the current
        // entry is not one of those going away.
        menu->setCurrent(entry, false);
        while (menu->getNbEntries() > programCount_)
            menu->removeEntry(menu->getNbEntries() - 1);
    }
    programChanged_ = false;
}

void qn_16Editor::ledUpdate()
{
    if (!led_ || !led_->lit)
        return;
    // Wrap-safe: the tick count is a 32-bit millisecond clock.
    const auto elapsed = static_cast<int32_t>(ticks_() - led_->lightTime);
    // Lit at tick 0xFFFFFFF0 and checked at 0x00000010, the difference is 32 ms in spite of the
    // wrap.
    if (elapsed > led_->timeout)
    {
        led_->setValue(0.0f);
        led_->lit = false;
    }
}

void qn_16Editor::viewSwitch(int view)
{
    // -1 is the panel, 0 and 1 are the dialog views. Other numbers are ignored and leave
    // viewShown_ as it was.
    if (view < -1 || view > 1 || !frame)
        return;
    if (DialogView* shown = dialogGet(viewShown_))
    {
        if (shown->viewGet() && frame->isChild(shown->viewGet()))
            frame->removeView(shown->viewGet(), true);
    }
    else if (view >= 0 && led_ && frame->isChild(led_))
    {
        // The LED leaves the frame while a dialog view covers the panel. The frame's reference is
        // dropped here, and the editor's own keeps the LED for the way back.
        frame->removeView(led_, true);
    }
    if (view >= 0)
    {
        if (CViewContainer* v = dialogs_[static_cast<size_t>(view)]
                                    ? dialogs_[static_cast<size_t>(view)]->viewGet()
                                    : nullptr)
        {
            v->setDirty();
            v->remember(); // the frame's reference; the dialog keeps its own
            frame->addView(v);
        }
    }
    else
    {
        if (led_ && !frame->isChild(led_))
        {
            // The frame needs a reference of its own again, because removing the LED released the
            // last one.
            led_->remember();
            frame->addView(led_);
        }
        // The controls are read afresh from the core when the panel returns, which also queues a
        // rebuild of the program list.
        setPart(part_);
    }
    frame->setDirty();
    viewShown_ = view;
}

// ------------------------------------------------------------ panel to core

void qn_16Editor::automate(int index, float value)
{
    // Going through the effect, not the core, lets the host hear of the change and record it as
    // automation.
    if (AudioEffect* fx = getEffect())
        fx->setParameterAutomated(index, value);
}

void qn_16Editor::valueChanged(CDrawContext* context, CControl* control)
{
    if (!control)
        return;
    const int request = viewRequest_.load();
    // The panel's controls are dead from the moment a dialog view is requested, even before idle
    // shows it; input goes to the dialog instead.
    if (request != -1)
    {
        if (DialogView* d = dialogGet(request))
            d->valueChanged(context, control);
        return;
    }
    const float v = control->getValue();
    const long t = control->getTag();
    const int p = part_;
    auto* menu = dynamic_cast<COptionMenu*>(control);
    // -1 when the control is not a menu. Counting separators matters for the File, Setup and Help
    // menus, whose handlers compare fixed entry numbers.
    const auto chosen = [&](bool countSeparators)
    { return menu ? menu->getCurrent(nullptr, countSeparators) : -1; };
    switch (t)
    {
    case 0:
    case 2:
        automate(static_cast<int>(t), v);
        break;
    case qn_16Core::kMasterKey:
        automate(3, int2Float(static_cast<int>(chosen(false)), 48));
        break;
    case qn_16Core::kType:
        // Three types share the range 0 to 1: the entries 0, 1 and 2 become 0, 0.5 and 1.
        automate(p + 66, int2Float(static_cast<int>(chosen(true)), 2));
        break;
    case qn_16Core::kBankMsb:
    case qn_16Core::kBankLsb:
        if (coreValue(qn_16Core::kIgnoreBankSelect) >= 0.5f)
        {
            // Bank select is ignored: the choice is undone, nothing is sent.
            if (menu)
                menu->setCurrent(float2Int(coreValue(p + static_cast<int>(t)), 127), false);
        }
        else
        {
            automate(p + static_cast<int>(t), int2Float(static_cast<int>(chosen(false)), 127));
        }
        break;
    case qn_16Core::kProgram:
        setProgram(0, true);
        break;
    case qn_16Core::kVol:
    case qn_16Core::kTune:
    case 78:
    case 79:
    case 80:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
        automate(static_cast<int>(t) + p, v);
        break;
    case qn_16Core::kKey:
        automate(p + 73, int2Float(static_cast<int>(chosen(true)), 48));
        break;
    case qn_16Core::kBend:
        automate(p + 75, int2Float(static_cast<int>(chosen(true)), 24));
        break;
    case qn_16Core::kMono:
        automate(p + 88, chosen(true) == 1 ? 1.0f : 0.0f);
        break;
    case kTagFileMenu:
        fileMenuChosen(chosen(true));
        break;
    case kTagEditMenu:
        // Copy and Paste have nothing to do yet.
        if (menu)
            menu->setCurrent(0, true);
        break;
    case kTagSetupMenu:
        setupMenuChosen(chosen(true));
        break;
    case kTagHelpMenu:
        helpMenuChosen(chosen(true));
        break;
    case kTagSlotMenu:
        automate(p + 67, int2Float(static_cast<int>(chosen(true)), 127));
        break;
    case kTagProgMinus1:
    case kTagProgPlus1:
    case kTagProgMinus10:
    case kTagProgPlus10:
    case kTagVariationDown:
    case kTagVariationUp:
        stepButton(t, v);
        break;
    default:
        break; // the fixed menus show a constant and do nothing
    }
}

void qn_16Editor::stepButton(long tag, float value)
{
    // The button reports its release with a low value, which re-arms it for the next press.
    if (value < 0.5f)
    {
        buttonHeld_ = false;
        return;
    }
    if (buttonHeld_)
        return; // one press steps once
    buttonHeld_ = true;
    switch (tag)
    {
    case kTagProgMinus1:
        setProgram(-1, false);
        break;
    case kTagProgPlus1:
        setProgram(+1, false);
        break;
    case kTagProgMinus10:
        setProgram(-10, false);
        break;
    case kTagProgPlus10:
        setProgram(+10, false);
        break;
    case kTagVariationDown:
        setVariation(false);
        break;
    case kTagVariationUp:
        setVariation(true);
        break;
    default:
        break;
    }
}

void qn_16Editor::setProgram(int delta, bool fromMenu)
{
    COptionMenu* menu = menuGet(qn_16Core::kProgram);
    if (!menu)
        return;
    int program;
    if (fromMenu)
    {
        // Only a real entry names a program (not the extra one, not none).
        const long k = menu->getCurrent(nullptr, false);
        // Real programs have the numbers 0 to programCount_ - 1, as the separator is not counted.
        if (k < 0 || k >= programCount_)
            return;
        program = entryToProgram_[static_cast<size_t>(k)];
    }
    else
    {
        // Steps count program numbers, not list entries, so they can land on a program the file
        // does not hold; programReselect then shows it with "-----".
        program = float2Int(coreValue(qn_16Core::kProgram + part_), 127) + delta;
    }
    // Steps stop at the ends and do not wrap: 5 - 10 gives 0 and 120 + 10 gives 127.
    program = std::clamp(program, 0, 127);
    automate(qn_16Core::kProgram + part_, int2Float(program, 127));
}

void qn_16Editor::setVariation(bool up)
{
    if (!core_ || coreValue(qn_16Core::kIgnoreBankSelect) >= 0.5f)
        return;
    const int p = part_;
    if (float2Int(coreValue(p + qn_16Core::kType), 2) != 0)
        return; // drum parts have no variations
    const int msb = float2Int(coreValue(p + qn_16Core::kBankMsb), 127);
    const int lsb = float2Int(coreValue(p + qn_16Core::kBankLsb), 127);
    const int program = float2Int(coreValue(p + qn_16Core::kProgram), 127);
    const int slot = float2Int(coreValue(p + qn_16Core::kFileSelect), 127);
    const int step = up ? 1 : -1;
    // Walks the bank MSB away from the current one and stops at the first bank holding the same
    // program. With the program in banks 0 and 8, up from 0 goes to 8 and down from 8 goes back to
    // 0. If no bank is found, nothing is sent.
    for (int candidate = msb + step; candidate >= 0 && candidate <= 127; candidate += step)
    {
        if (core_->prgNameGet(0, candidate, lsb, program, slot, nullptr, 0) == 0)
        {
            // The bank goes before the program, since a MIDI bank select takes effect with the
            // program change after it. The core's queue keeps that order too, because it applies
            // waiting parameters by index: 68, 69, 70.
            automate(p + qn_16Core::kBankMsb, int2Float(candidate, 127));
            automate(p + qn_16Core::kBankLsb, int2Float(lsb, 127));
            automate(p + qn_16Core::kProgram, int2Float(program, 127));
            return;
        }
    }
}

bool qn_16Editor::onKeyDown(VstKeyCode& key)
{
    // Without Shift the key is reported as unused.
    if (!(key.modifier & MODIFIER_SHIFT))
        return false;
    switch (key.character)
    {
    case 'u':
        setProgram(+1, false);
        return true;
    case 'd':
        setProgram(-1, false);
        return true;
    case 'a':
        setProgram(-10, false);
        return true;
    case 'e':
        setProgram(+10, false);
        return true;
    default:
        return false;
    }
}

bool qn_16Editor::onKeyUp(VstKeyCode&)
{
    return false;
}

bool qn_16Editor::onWheel(float distance)
{
    // A positive distance moves up the list, to a lower program number. A distance of zero changes
    // nothing but still counts as handled.
    if (distance > 0.0f)
        setProgram(-1, false);
    else if (distance < 0.0f)
        setProgram(+1, false);
    return true;
}

// -------------------------------------------------------------- the menus

void qn_16Editor::setFileMenu()
{
    COptionMenu* menu = menuGet(kTagFileMenu);
    if (!menu)
        return;
    menu->removeAllEntry();
    // fileMenuChosen depends on this order, separators counted: "Open..." is 2, "Close" is 3, a
    // second "-" is 4 and the recent files start at 5.
    for (const char* e : {"File", "-", "Open...", "Close"})
        menu->addEntry(e);
    qn_16Pref& pref = core_->prefGet();
    const int n = pref.historyCountGet();
    if (n > 0)
    {
        menu->addEntry("-");
        char text[qn_16Pref::kEntrySize];
        for (int i = 0; i < n; ++i)
        {
            pref.historyNameGet(i, text, 259);
            menu->addEntry(text);
        }
    }
    // The title stays the current entry, so the control reads "File" whatever was chosen last.
    menu->setCurrent(0, true);
}

void qn_16Editor::slotEntryShow(int slot, const char* emptyMark)
{
    COptionMenu* menu = menuGet(kTagSlotMenu);
    if (!menu || slot < 0 || slot >= menu->getNbEntries())
        return; // only slots the menu has
    char path[kSlotPathSize] = {};
    const int index = qn_16Core::kFile + slot;
    // The path is fetched only when the core's data fits the buffer, as getParameterChunk is given
    // no size. Otherwise the path stays empty and the slot shows the empty mark.
    if (core_->getParameter(10, index, nullptr) <= kSlotPathSize)
        core_->getParameterChunk(index, path);
    path[kSlotPathSize - 1] = 0;
    char text[COptionMenu::kMaxEntryText];
    // A path "D:\banks\piano.sf2" in slot 0 shows as "0: piano.sf2".
    if (path[0])
        std::snprintf(text, sizeof text, "%d: %s", slot, fileTitle(path));
    else
        std::snprintf(text, sizeof text, "%d: %s", slot, emptyMark);
    menu->setEntry(slot, text);
    menu->setDirty();
}

void qn_16Editor::loadFile(const char* chosen)
{
    if (!chosen || !chosen[0])
        return;
    // The scan stops at the field size, so a result equal to it means that no terminator was found
    // in time. The longest accepted path has kSlotPathSize - 1 bytes.
    const size_t length = strnlen(chosen, kSlotPathSize);
    if (length >= kSlotPathSize)
    {
        // The state keeps the path in a fixed field: a cut path would name
        // another file.
        platform::MessageSink::Post("The path of the sound file is too long (at most " +
                                        std::to_string(kSlotPathSize - 1) + " bytes); it was not opened.",
                                    kCaption);
        return;
    }
    char path[kSlotPathSize] = {};
    // The buffer is zeroed and length is below its size, so the copy is terminated and the rest of
    // the field holds no stray bytes.
    std::memcpy(path, chosen, length);
    COptionMenu* slots = menuGet(kTagSlotMenu);
    // No current entry gives -1, which is taken as slot 0.
    const long s = slots ? std::max(0L, slots->getCurrent(nullptr, true)) : 0;
    core_->setParameterChunk(qn_16Core::kFile + static_cast<int>(s), path);
    // The text comes from the path the core holds now, not from the one chosen, so the menu
    // follows what the core made of the request.
    slotEntryShow(static_cast<int>(s), "--------");
    programChanged_ = true;
    // The names belong to the previous file, so the rebuild must not keep the one shown.
    programListLevel_ = 1;
    setFileMenu();
}

void qn_16Editor::fileMenuChosen(long entry)
{
    if (entry == 2)
    {
        VstFileType types[3] = {};
        const char* names[3][2] = {{"Soundfont Files", "sf2"},
                                   {"Glintwave Library Files", "sfp"},
                                   {"DLS (Downloadable Sounds) Files", "dls"}};
        for (int i = 0; i < 3; ++i)
        {
            std::snprintf(types[i].name, sizeof types[i].name, "%s", names[i][0]);
            std::snprintf(types[i].dosType, sizeof types[i].dosType, "%s", names[i][1]);
        }
        std::snprintf(types[0].macType, sizeof types[0].macType, "sf2");
        char path[kSlotPathSize] = {};
        VstFileSelect request{};
        request.command = kVstFileLoad;
        request.type = kVstFileType;
        std::snprintf(request.title, sizeof request.title, "Open");
        request.nbFileTypes = 3;
        request.fileTypes = types;
        // The same zeroed buffer serves as the starting path and as the place for the answer.
        request.initialPath = path;
        request.returnPath = path;
        request.sizeReturnPath = sizeof path;
        CFileSelector selector(nullptr, frame);
        if (selector.run(&request) >= 1)
            loadFile(path);
    }
    else if (entry == 3)
    {
        COptionMenu* slots = menuGet(kTagSlotMenu);
        const long s = slots ? std::max(0L, slots->getCurrent(nullptr, true)) : 0;
        // A null path closes the slot's file; the list and menus are then refreshed as after a
        // load.
        core_->setParameterChunk(qn_16Core::kFile + static_cast<int>(s), nullptr);
        slotEntryShow(static_cast<int>(s), "--------");
        programChanged_ = true;
        programListLevel_ = 1;
        setFileMenu();
    }
    else if (entry >= 5 && entry <= 9)
    {
        qn_16Pref& pref = core_->prefGet();
        // Entry 5 is recent file 0. The count is checked again because the menu text could be
        // older than the list.
        if (entry - 5 < pref.historyCountGet())
        {
            char path[qn_16Pref::kEntrySize + 1] = {};
            // The stored path is fetched by position, since the menu text comes from
            // historyNameGet and need not be the path itself.
            pref.historyGet(static_cast<int>(entry - 5), path);
            loadFile(path);
        }
    }
    if (COptionMenu* menu = menuGet(kTagFileMenu))
        menu->setCurrent(0, true);
}

void qn_16Editor::setupMenuChosen(long entry)
{
    COptionMenu* menu = menuGet(kTagSetupMenu);
    const int p = part_;
    switch (entry)
    {
    case 2:
        // 0.5 is the middle of the normalised range, and the three envelope parameters are sent
        // one by one as separate automated changes.
        for (int i : {78, 79, 80})
            automate(p + i, 0.5f);
        break;
    case 3:
        for (int i : {81, 82})
            automate(p + i, 0.5f);
        break;
    case 4:
        for (int i : {83, 84, 85})
            automate(p + i, 0.5f);
        break;
    case 6:
    {
        // The new state is worked out from the core's value and not from the menu's tick, so it
        // holds whatever the menu did to its own ticks on the click.
        const bool on = coreValue(qn_16Core::kIgnoreBankSelect) < 0.5f;
        automate(qn_16Core::kIgnoreBankSelect, on ? 1.0f : 0.0f);
        if (menu)
            menu->checkEntry(6, on);
        break;
    }
    default:
        break;
    }
    if (menu)
    {
        // The resets are commands, not settings, so a tick left by choosing one is taken away.
        if (entry >= 2 && entry <= 4)
            menu->checkEntry(entry, false);
        menu->setCurrent(0, true);
        menu->checkEntry(0, false);
    }
}

void qn_16Editor::helpMenuChosen(long entry)
{
    if (entry == 2)
    {
        const platform::StartResult r = platform::OpenWithDesktop(kMakerPage);
        if (!r.started)
            platform::MessageSink::Post(
                "The web page " + std::string(kMakerPage) + " could not be opened: " + r.error, kCaption);
    }
    else if (entry == 3)
    {
        // Asks for the About view; the switch waits for the next idle, so the frame's views do not
        // change while this menu is still reporting its choice.
        viewRequest_.store(0);
    }
    if (COptionMenu* menu = menuGet(kTagHelpMenu))
        menu->setCurrent(0, true);
}
