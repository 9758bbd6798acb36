// qn-0's editor in a real X server, as a Linux host opens it: a private Xvfb
// on a free display (-displayfd), a host window made on the test's own
// connection, and the plug-in driven through its dispatcher.
#include <gtest/gtest.h>

#include "synth/engine/MSynPartGs.h"
#include "tests/synth/plugin/EditorFixture.h"
#include "tests/kit/XServerTest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#if TW_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

#include <chrono>
#include <optional>
#include <thread>

#include "platform/gfx/ImageDecode.h"

namespace
{

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

class EditorX11 : public qn::test::EditorTest
{
  protected:
    static void SetUpTestSuite()
    {
        server = new xserver_test::Xvfb;
        server->Start();
    }
    static void TearDownTestSuite()
    {
        if (server != nullptr)
            server->Stop();
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        XSERVER_REQUIRE(*server);
        EditorTest::SetUp();
        display.emplace("DISPLAY", server->Name());
        XSetErrorHandler(ignoreErrors);
        host = XOpenDisplay(server->Name().c_str());
        ASSERT_NE(host, nullptr);
        const int screen = DefaultScreen(host);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(host, screen);
        hostWindow = XCreateWindow(host, RootWindow(host, screen), 0, 0, 600, 300, 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapWindow(host, hostWindow);
        XSync(host, False);
    }
    void TearDown() override
    {
        if (host == nullptr)
            return;
        plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
        EditorTest::TearDown();
        XDestroyWindow(host, hostWindow);
        XCloseDisplay(host);
    }

    std::vector<::Window> childrenOf(::Window w)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::vector<::Window> out;
        if (XQueryTree(host, w, &root, &parent, &children, &count))
        {
            out.assign(children, children + count);
            if (children)
                XFree(children);
        }
        return out;
    }
    uint32_t pixel(int x, int y)
    {
        XImage* image = XGetImage(host, hostWindow, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xFFFFFFFF;
        const auto p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }
    // Host idle calls until the pixel shows the colour.
    bool idleUntil(int x, int y, uint32_t colour)
    {
        for (int i = 0; i < 300; ++i)
        {
            plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
            XSync(host, False);
            if (pixel(x, y) == colour)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static uint32_t imagePixel(long id, int x, int y)
    {
        platform::DecodedImage img;
        char name[32];
        std::snprintf(name, sizeof name, "/bmp%05ld.png", id);
        EXPECT_EQ(platform::DecodePngFile(std::string(qn::test::kEditorBitmaps) + name, false, img),
                  platform::DecodeResult::ok);
        return img.colour[static_cast<size_t>(y * img.width + x)] & 0xFFFFFF;
    }

    static xserver_test::Xvfb* server;
    std::optional<qn::test::ScopedEnv> display;
    Display* host = nullptr;
    ::Window hostWindow = 0;
};

xserver_test::Xvfb* EditorX11::server = nullptr;

TEST_F(EditorX11, TheEditorOpensAsAChildOfTheHostWindowAndPaintsThePanel)
{
    ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 570);
    EXPECT_EQ(rect->bottom - rect->top, 265);
    EXPECT_NE(plugin->getAeffect()->flags & effFlagsHasEditor, 0);

    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(hostWindow));
    ASSERT_EQ(plugin->dispatcher(effEditOpen, 0, 0, parent, 0.0f), 1);
    XSync(host, False);
    const std::vector<::Window> children = childrenOf(hostWindow);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(idleUntil(283, 100, imagePixel(10001, 283, 100)));

    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    XSync(host, False);
    EXPECT_TRUE(childrenOf(hostWindow).empty());
}

TEST_F(EditorX11, OpenedWhileSuspendedTheInactiveViewShowsAtOnce)
{
    plugin->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f); // suspend
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(hostWindow));
    ASSERT_EQ(plugin->dispatcher(effEditOpen, 0, 0, parent, 0.0f), 1);
    EXPECT_EQ(editor->viewShownGet(), 1); // no idle needed
    EXPECT_TRUE(editor->getFrame()->isChild(editor->dialogGet(1)->viewGet()));
    // (283, 100) lies between two sections of the panel, inside the
    // inactive view's single one.
    ASSERT_NE(imagePixel(10003, 283, 100), imagePixel(10001, 283, 100));
    EXPECT_TRUE(idleUntil(283, 100, imagePixel(10003, 283, 100)));

    plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f); // resume
    EXPECT_TRUE(idleUntil(283, 100, imagePixel(10001, 283, 100)));
    EXPECT_EQ(editor->viewShownGet(), -1);
}

#if TW_HAVE_XTEST
// The program list of a GM SoundFont (128 entries) on a 1024 x 768 screen,
// and the File menu, driven with the server's own pointer and keyboard:
// the host's idle calls return while a menu is open, every entry lies on
// the screen, the arrow keys and Enter choose, Escape closes.
TEST_F(EditorX11, MenusAnswerTheKeyboardFitTheScreenAndLeaveTheHostRunning)
{
#if defined(__SANITIZE_ADDRESS__)
    // cairo's xlib back end keeps 32 bytes from a blit of the editor made
    // while the popup covers it, which the leak check reports at exit.
    GTEST_SKIP()
        << "not under AddressSanitizer (a 32-byte allocation inside cairo-xlib is reported as a leak)";
#endif
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(host, &event, &error, &major, &minor))
        GTEST_SKIP() << "the X server has no XTEST extension";
    ASSERT_TRUE(core().setParameterChunk(16, const_cast<char*>(qn::test::kGmSoundFont)));
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(hostWindow));
    ASSERT_EQ(plugin->dispatcher(effEditOpen, 0, 0, parent, 0.0f), 1);
    ASSERT_TRUE(idleUntil(283, 100, imagePixel(10001, 283, 100)));
    for (int i = 0; i < 3; ++i)
        plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(menu(70)->getNbEntries(), 128);

    auto idle = [&](int times)
    {
        for (int i = 0; i < times; ++i)
        {
            plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); // returns: the host's loop runs on
            XSync(host, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    auto click = [&](long tag)
    {
        const platform::ui::Point at = centre(editor->controlGet(tag)); // the host window lies at (0, 0)
        XTestFakeMotionEvent(host, DefaultScreen(host), at.x, at.y, CurrentTime);
        XTestFakeButtonEvent(host, 1, True, CurrentTime);
        XTestFakeButtonEvent(host, 1, False, CurrentTime);
        XSync(host, False);
        idle(10);
    };
    auto key = [&](KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(host, sym);
        XTestFakeKeyEvent(host, code, True, CurrentTime);
        XTestFakeKeyEvent(host, code, False, CurrentTime);
        XSync(host, False);
        idle(5);
    };
    // The popup: a mapped override-redirect window of the root other than
    // the host's.
    auto popup = [&]() -> std::optional<XWindowAttributes>
    {
        for (::Window w : childrenOf(DefaultRootWindow(host)))
        {
            XWindowAttributes a{};
            if (w != hostWindow && XGetWindowAttributes(host, w, &a) && a.override_redirect &&
                a.map_state == IsViewable)
                return a;
        }
        return std::nullopt;
    };

    click(70);
    std::optional<XWindowAttributes> list = popup();
    ASSERT_TRUE(list.has_value()) << "the program list did not open";
    EXPECT_GE(list->x, 0);
    EXPECT_GE(list->y, 0);
    EXPECT_LE(list->y + list->height, 768) << "entries below the screen";
    EXPECT_LE(list->x + list->width, 1024) << "entries beside the screen";
    EXPECT_GT(list->width, 2 * 100) << "128 entries of 20 pixels need more than one column";

    // The keys start from the checked entry, program 0.
    qn::test::automations().clear();
    key(XK_Down);
    key(XK_Down);
    key(XK_Down);
    key(XK_Return);
    EXPECT_FALSE(popup().has_value());
    EXPECT_EQ(qn::test::automations(), (std::vector<std::pair<int, float>>{{70, 3 / 127.0f}}));
    EXPECT_EQ(core().synPartGet(0, 0)->programChangeGet(), 3);
    // Return alone keeps the program.
    click(70);
    ASSERT_TRUE(popup().has_value());
    key(XK_Return);
    EXPECT_FALSE(popup().has_value());
    EXPECT_EQ(core().synPartGet(0, 0)->programChangeGet(), 3);

    // Right goes to the next column, as far on as the screen allows.
    click(70);
    ASSERT_TRUE(popup().has_value());
    key(XK_Right);
    key(XK_Return);
    EXPECT_GT(core().synPartGet(0, 0)->programChangeGet(), 20);

    // Escape closes the File menu and chooses nothing; the editor answers
    // the mouse again.
    qn::test::automations().clear();
    click(qn_16Editor::kTagFileMenu);
    ASSERT_TRUE(popup().has_value()) << "the File menu did not open";
    key(XK_Escape);
    EXPECT_FALSE(popup().has_value());
    EXPECT_EQ(menu(qn_16Editor::kTagFileMenu)->getCurrent(), 0);
    click(70);
    EXPECT_TRUE(popup().has_value());
    key(XK_Escape);
    EXPECT_FALSE(popup().has_value());
    EXPECT_TRUE(qn::test::automations().empty());
}
#endif

} // namespace
