// qn-0's editor in a real X server, as a Linux host opens it: a private Xvfb
// on a free display (-displayfd), a host window made on the test's own
// connection, and the plug-in driven through its dispatcher.
#include <gtest/gtest.h>

#include "tests/synth/plugin/EditorFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/gfx/ImageDecode.h"

extern char** environ;

namespace {

// Starts Xvfb on the first free display and stops it when it goes.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr};
        const bool started = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (started && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            char c[16];
            ssize_t n = 0;
            if (poll(&p, 1, 100) > 0 && (n = read(fds[0], c, sizeof c)) <= 0)
                break;
            number.append(c, static_cast<size_t>(std::max<ssize_t>(n, 0)));
        }
        close(fds[0]);
        if (!started)
            pid_ = -1;
        else if (number.find('\n') != std::string::npos)
            name_ = ":" + number.substr(0, number.find('\n'));
    }
    ~XServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

class EditorX11 : public qn::test::EditorTest {
protected:
    static void SetUpTestSuite() { server = new XServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (server == nullptr || server->name().empty())
            GTEST_SKIP() << "Xvfb is not installed or did not start (package xvfb)";
        EditorTest::SetUp();
        display.emplace("DISPLAY", server->name());
        XSetErrorHandler(ignoreErrors);
        host = XOpenDisplay(server->name().c_str());
        ASSERT_NE(host, nullptr);
        const int screen = DefaultScreen(host);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(host, screen);
        hostWindow = XCreateWindow(host, RootWindow(host, screen), 0, 0, 600, 300, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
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
        if (XQueryTree(host, w, &root, &parent, &children, &count)) {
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
        for (int i = 0; i < 300; ++i) {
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

    static XServer* server;
    std::optional<qn::test::ScopedEnv> display;
    Display* host = nullptr;
    ::Window hostWindow = 0;
};

XServer* EditorX11::server = nullptr;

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
    plugin->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);  // suspend
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(hostWindow));
    ASSERT_EQ(plugin->dispatcher(effEditOpen, 0, 0, parent, 0.0f), 1);
    EXPECT_EQ(editor->viewShownGet(), 1);  // no idle needed
    EXPECT_TRUE(editor->getFrame()->isChild(editor->dialogGet(1)->viewGet()));
    // (283, 100) lies between two sections of the panel, inside the
    // inactive view's single one.
    ASSERT_NE(imagePixel(10003, 283, 100), imagePixel(10001, 283, 100));
    EXPECT_TRUE(idleUntil(283, 100, imagePixel(10003, 283, 100)));

    plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);  // resume
    EXPECT_TRUE(idleUntil(283, 100, imagePixel(10001, 283, 100)));
    EXPECT_EQ(editor->viewShownGet(), -1);
}

}  // namespace
