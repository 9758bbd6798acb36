// A qn-0 plug-in object with its editor open headless, a host callback that
// records automation, and helpers to choose menu entries and press buttons
// the way a user does (through the window layer's mouse and menus).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/vstgui/Controls.h"
#include "platform/win/MessageSink.h"
#include "synth/plugin/qn_16.h"
#include "synth/plugin/qn_16Editor.h"
#include "synth/plugin/qn_16EditorViews.h"
#include "tests/synth/plugin/TestFolders.h"

namespace qn::test
{

// Drives a plug-in's editor without a real window, by turning control tags into mouse events on
// the headless backend. SetUp builds the plug-in but leaves its editor closed, so a test calls
// openHeadless before it uses the frame, the menus or the buttons. What the plug-in automates
// comes back through recordingHost into one list shared by the whole process, which SetUp empties
// so that no test sees another's entries.
inline std::vector<std::pair<int, float>>& automations()
{
    static std::vector<std::pair<int, float>> list;
    return list;
}

// Keeps automation as (index, value) pairs in the order of the calls, so repeated changes to one
// parameter all stay visible. Opcodes other than the two handled get 0.
inline VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate)
        automations().emplace_back(index, opt);
    return 0;
}

inline const char* kEditorBitmaps = TW_SOURCE_DIR "/assets/qn-0";

class EditorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        platform::MessageSink::SetEchoToStderr(false);
        vstgui::CBitmap::setResourceFolder(kEditorBitmaps);
        automations().clear();
        plugin = std::make_unique<qn_16>(&recordingHost);
        editor = dynamic_cast<qn_16Editor*>(plugin->getEditor());
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override
    {
        // The plug-in goes first, so messages posted during its destruction are drained below as
        // well.
        plugin.reset();
        vstgui::CBitmap::setResourceFolder("");
        platform::MessageSink::Drain();
    }

    void openHeadless()
    {
        ASSERT_TRUE(editor->open(nullptr));
        editor->idle();
        editor->idle();
    }
    platform::ui::Context& context() { return *editor->getFrame()->getContext(); }
    platform::ui::HeadlessBackend& headless() { return *context().Headless(); }
    vstgui::COptionMenu* menu(long tag)
    {
        return dynamic_cast<vstgui::COptionMenu*>(editor->controlGet(tag));
    }
    qn_16Core& core() { return *plugin->coreGet(); }
    float coreValue(int index) { return core().getParameter(3, index, nullptr); }

    static platform::ui::Point centre(const vstgui::CControl* c)
    {
        const vstgui::CRect r = c->getFrameRect();
        // The cast drops fractions: edges 10 and 21 give 15.
        return {static_cast<int>((r.left + r.right) / 2), static_cast<int>((r.top + r.bottom) / 2)};
    }
    // Opens a menu with the mouse and picks its entry `entry` (counting
    // separators).
    void choose(long tag, long entry)
    {
        vstgui::COptionMenu* m = menu(tag);
        ASSERT_NE(m, nullptr) << "menu " << tag;
        // The answer is queued before the click so that it is waiting when the menu opens. Entries
        // count from 0 but answers from 1, so entry 0 queues 1.
        headless().QueueMenuAnswer(static_cast<unsigned>(entry + 1));
        headless().InjectClick(context(), platform::ui::MouseButton::Left, centre(m));
    }
    // Leaves the button held, so a test can check the state before it calls release with the same
    // tag.
    void press(long tag)
    {
        headless().InjectMouseDown(context(), platform::ui::MouseButton::Left,
                                   centre(editor->controlGet(tag)));
    }
    void release(long tag)
    {
        headless().InjectMouseUp(context(), platform::ui::MouseButton::Left, centre(editor->controlGet(tag)));
    }
    std::string entryText(long tag, long entry)
    {
        char text[vstgui::COptionMenu::kMaxEntryText] = {};
        return menu(tag)->getEntry(entry, text) ? text : "<none>";
    }
    std::string currentText(long tag)
    {
        char text[vstgui::COptionMenu::kMaxEntryText] = {};
        menu(tag)->getCurrent(text, true);
        return text;
    }

    // The order of these members matters: config reads tmp.path() when it is built, and
    // destruction runs in reverse, restoring the variable before the folder is removed.
    TempFolder tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.path()};
    std::unique_ptr<qn_16> plugin;
    // Borrowed from plugin, so it is valid only while plugin lives.
    qn_16Editor* editor = nullptr;
};

} // namespace qn::test
