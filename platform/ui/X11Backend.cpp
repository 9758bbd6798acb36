/*
 * Runs the editor's window tree on an X server: every created Window gets an X window and a cairo
 * surface as its peer, and a map leads from X ids back to Windows. PumpNative drains the
 * connection, offers events to the tooltip and the open menu first, and hands the rest to the
 * Context in the top window's client coordinates; finished pixels come back through Present. The
 * back end's own dialogs are top-level windows on connections of their own, and are pumped from
 * the editor's loops. Popups, dialogs and menu must go before the display closes.
 */
#include "platform/ui/X11Backend.h"

// The layer's headers come before Xlib's, whose macros (None, Status, Bool)
// would otherwise reach into them.
#include "platform/classlib/Text.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Context.h"
#include "platform/ui/MenuLayout.h"
#include "platform/ui/SimpleDialog.h"
#include "platform/ui/Window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace platform::ui {

using XWindow = ::Window;

namespace {

// ---- X errors -------------------------------------------------------------

std::mutex g_errorMutex;
// Xlib has one error handler for the whole process, so this list tells errors on the layer's
// connections from those of other code. Guarded by g_errorMutex.
std::vector<Display*> g_displays;
// The handler found when the first display was registered; errors of foreign connections are
// passed on to it.
XErrorHandler g_previousHandler = nullptr;

// Swallows errors on registered displays, where Xlib's default handler would end the process. The
// lock is released before the previous handler runs, so foreign code is not called with the mutex
// held.
int LayerErrorHandler(Display* display, XErrorEvent* event) {
  XErrorHandler previous;
  {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    if (std::find(g_displays.begin(), g_displays.end(), display) != g_displays.end()) return 0;
    previous = g_previousHandler;
  }
  return previous != nullptr ? previous(display, event) : 0;
}

void RegisterDisplay(Display* display) {
  std::lock_guard<std::mutex> lock(g_errorMutex);
  // Installed for the first display only; doing it again would store LayerErrorHandler as its own
  // predecessor, and a foreign error would then recurse.
  if (g_displays.empty()) g_previousHandler = XSetErrorHandler(LayerErrorHandler);
  g_displays.push_back(display);
}

void UnregisterDisplay(Display* display) {
  std::lock_guard<std::mutex> lock(g_errorMutex);
  g_displays.erase(std::remove(g_displays.begin(), g_displays.end(), display), g_displays.end());
  if (!g_displays.empty()) return;
  // XSetErrorHandler returns the handler it replaces, so the current one can be learned only by
  // swapping it out.
  XErrorHandler current = XSetErrorHandler(g_previousHandler);
  if (current != LayerErrorHandler) XSetErrorHandler(current);  // someone replaced ours since: keep theirs
  g_previousHandler = nullptr;
}

// ---- keys -----------------------------------------------------------------

struct KeyMap {
  // An unshifted key symbol, since PumpNative and the menu look symbols up at index 0.
  KeySym sym;
  unsigned vk;
  // Becomes KF_EXTENDED in the key flags; it tells keys with the same virtual key apart, such as
  // Home (true) from the keypad's Home (false).
  bool extended;
};

// Keys that VirtualKey's ranges (letters, digits, keypad digits, F1 to F24) don't cover. The first
// match wins.
const KeyMap kKeys[] = {
    {XK_BackSpace, VK_BACK, false},
    {XK_Tab, VK_TAB, false},
    {XK_ISO_Left_Tab, VK_TAB, false},
    {XK_Return, VK_RETURN, false},
    {XK_KP_Enter, VK_RETURN, true},
    {XK_Escape, VK_ESCAPE, false},
    {XK_space, VK_SPACE, false},
    {XK_Shift_L, VK_SHIFT, false},
    {XK_Shift_R, VK_SHIFT, false},
    {XK_Control_L, VK_CONTROL, false},
    {XK_Control_R, VK_CONTROL, true},
    {XK_Alt_L, VK_MENU, false},
    {XK_Alt_R, VK_MENU, true},
    {XK_Meta_L, VK_MENU, false},
    {XK_ISO_Level3_Shift, VK_MENU, true},
    {XK_Pause, VK_PAUSE, false},
    {XK_Caps_Lock, VK_CAPITAL, false},
    {XK_Prior, VK_PRIOR, true},
    {XK_Next, VK_NEXT, true},
    {XK_End, VK_END, true},
    {XK_Home, VK_HOME, true},
    {XK_Left, VK_LEFT, true},
    {XK_Up, VK_UP, true},
    {XK_Right, VK_RIGHT, true},
    {XK_Down, VK_DOWN, true},
    {XK_Print, VK_SNAPSHOT, true},
    {XK_Insert, VK_INSERT, true},
    {XK_Delete, VK_DELETE, true},
    {XK_Help, VK_HELP, false},
    {XK_Super_L, VK_LWIN, true},
    {XK_Super_R, VK_RWIN, true},
    {XK_Menu, VK_APPS, true},
    {XK_KP_Multiply, VK_MULTIPLY, false},
    {XK_KP_Add, VK_ADD, false},
    {XK_KP_Separator, VK_SEPARATOR, false},
    {XK_KP_Subtract, VK_SUBTRACT, false},
    {XK_KP_Decimal, VK_DECIMAL, false},
    {XK_KP_Divide, VK_DIVIDE, true},
    {XK_KP_Home, VK_HOME, false},
    {XK_KP_Left, VK_LEFT, false},
    {XK_KP_Up, VK_UP, false},
    {XK_KP_Right, VK_RIGHT, false},
    {XK_KP_Down, VK_DOWN, false},
    {XK_KP_Prior, VK_PRIOR, false},
    {XK_KP_Next, VK_NEXT, false},
    {XK_KP_End, VK_END, false},
    {XK_KP_Insert, VK_INSERT, false},
    {XK_KP_Delete, VK_DELETE, false},
    {XK_Num_Lock, VK_NUMLOCK, true},
    {XK_Scroll_Lock, VK_SCROLL, false},
    {XK_semicolon, VK_OEM_1, false},
    {XK_equal, VK_OEM_PLUS, false},
    {XK_comma, VK_OEM_COMMA, false},
    {XK_minus, VK_OEM_MINUS, false},
    {XK_period, VK_OEM_PERIOD, false},
    {XK_slash, VK_OEM_2, false},
    {XK_grave, VK_OEM_3, false},
    {XK_bracketleft, VK_OEM_4, false},
    {XK_backslash, VK_OEM_5, false},
    {XK_bracketright, VK_OEM_6, false},
    {XK_apostrophe, VK_OEM_7, false},
    {XK_less, VK_OEM_102, false},
};

// The virtual key of an unshifted key symbol; 0 when it has none.
unsigned VirtualKey(KeySym sym, bool& extended) {
  // Set first because the range returns below leave without touching it; only a table entry can
  // make it true.
  extended = false;
  // Both cases of a letter give the capital's code: XK_a (0x61) becomes 'A' (0x41).
  if (sym >= XK_a && sym <= XK_z) return static_cast<unsigned>(sym - XK_a + 'A');
  if (sym >= XK_A && sym <= XK_Z) return static_cast<unsigned>(sym);
  if (sym >= XK_0 && sym <= XK_9) return static_cast<unsigned>(sym);
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<unsigned>(VK_NUMPAD0 + (sym - XK_KP_0));
  // Consecutive on both sides, so the offset carries over: XK_F5 gives VK_F1 + 4.
  if (sym >= XK_F1 && sym <= XK_F24) return static_cast<unsigned>(VK_F1 + (sym - XK_F1));
  for (const KeyMap& k : kKeys) {
    if (k.sym == sym) {
      extended = k.extended;
      return k.vk;
    }
  }
  return 0;
}

// Turns an X state mask into kMod flags. X reports the state from just before the event, so
// pressing Shift itself arrives without kModShift. Held mouse buttons and lock keys are dropped.
unsigned ModifiersOf(unsigned state) {
  unsigned m = 0;
  if (state & ShiftMask) m |= kModShift;
  if (state & ControlMask) m |= kModCtrl;
  if (state & Mod1Mask) m |= kModAlt;
  return m;
}

// The character of a key press as a Windows-1252 byte, as Windows would
// give it; 0 for none.
unsigned CharOf(XKeyEvent& event, unsigned modifiers) {
  char buffer[16];
  KeySym sym = NoSymbol;
  // Wanted for the symbol, which takes Shift and Caps Lock into account, unlike the index 0 lookup
  // behind the virtual key. The text in buffer is not used.
  XLookupString(&event, buffer, sizeof buffer, &sym, nullptr);
  // With Alt held a key gives no character, whatever its symbol.
  if (modifiers & kModAlt) return 0;
  // These symbols lie outside the ranges translated below, so their control codes are given here.
  switch (sym) {
    case XK_BackSpace: return 8;
    case XK_Tab:
    case XK_ISO_Left_Tab: return 9;
    case XK_Return:
    case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    default: break;
  }
  // Ctrl with a letter gives its place in the alphabet, the same for both cases: Ctrl+C is 3.
  // Other keys give no character with Ctrl.
  if (modifiers & kModCtrl) {
    if (sym >= XK_a && sym <= XK_z) return static_cast<unsigned>(sym - XK_a + 1);
    if (sym >= XK_A && sym <= XK_Z) return static_cast<unsigned>(sym - XK_A + 1);
    return 0;
  }
  // Stays 0 when no branch knows the symbol, and 0 means no character below. The second branch
  // takes symbols that carry a Unicode code point in their low 24 bits: 0x01002026 gives U+2026.
  char32_t code = 0;
  if (sym >= 0x20 && sym <= 0xFF)
    code = static_cast<char32_t>(sym);  // Latin-1 symbols are their code points
  else if ((sym & 0xFF000000) == 0x01000000)
    code = static_cast<char32_t>(sym & 0xFFFFFF);
  else if (sym >= XK_KP_0 && sym <= XK_KP_9)
    code = U'0' + static_cast<char32_t>(sym - XK_KP_0);
  unsigned char byte = 0;
  if (code != 0 && platform::UnicodeToCp1252(code, byte)) return byte;
  return 0;
}

// Converts a 0x00BBGGRR colour to a pixel value of the visual by scaling each channel to the width
// of its mask.
unsigned long PixelFor(const Visual* visual, uint32_t colorref) {
  auto channel = [](unsigned long mask, unsigned value) -> unsigned long {
    // Also keeps a zero mask away from __builtin_ctzl, whose result is undefined for 0.
    if (mask == 0) return 0;
    const int shift = __builtin_ctzl(mask);
    const unsigned long max = mask >> shift;
    // Adding 127 rounds to the nearest step. For a red mask of 0xF800 the shift is 11 and max is
    // 31, so 128 gives (3968 + 127) / 255 = 16, placed as 0x8000.
    return ((value * max + 127) / 255) << shift;
  };
  return channel(visual->red_mask, colorref & 0xFF) | channel(visual->green_mask, (colorref >> 8) & 0xFF) |
         channel(visual->blue_mask, (colorref >> 16) & 0xFF);
}

// The X side of one Window, owned by it through SetPeer. DestroyNative normally frees the surface
// and nulls the pointer; the destructor covers a peer that didn't get that far.
struct X11Peer : NativePeer {
  XWindow xid = 0;
  cairo_surface_t* surface = nullptr;
  ~X11Peer() override {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
};

// Null when the window has no peer, so callers test the result. The cast relies on CreateNative,
// which gives windows of this back end an X11Peer.
X11Peer* PeerOf(const Window& w) { return static_cast<X11Peer*>(w.Peer()); }

constexpr long kWindowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                               KeyReleaseMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask;

// Copies area of an image surface (its pixel (0, 0) at the area's corner)
// onto an X window surface.
void Blit(cairo_surface_t* target, cairo_surface_t* image, const Rect& area) {
  cairo_t* cr = cairo_create(target);
  // SOURCE replaces the target's pixels instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
  cairo_clip(cr);
  // The offset puts image pixel (0, 0) at the area's corner: for an area at (10, 20), window pixel
  // (15, 20) comes from image pixel (5, 0).
  cairo_set_source_surface(cr, image, area.left, area.top);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Hands cairo's drawing to Xlib; the callers' XFlush then sends it to the server.
  cairo_surface_flush(target);
}

// An override-redirect window on the root (menus, tooltips).
struct PopupWindow {
  Display* display = nullptr;
  XWindow xid = 0;
  cairo_surface_t* surface = nullptr;
  // The popup's content. It is drawn once and copied by Show, so an Expose needs no new drawing.
  CBitmap image;

  PopupWindow(Display* d, Rect screenRect, long events) : display(d) {
    const int screen = DefaultScreen(d);
    XSetWindowAttributes a{};
    // Keeps the window manager from placing or decorating the popup.
    a.override_redirect = True;
    a.save_under = True;
    a.event_mask = events;
    a.background_pixel = WhitePixel(d, screen);
    a.border_pixel = BlackPixel(d, screen);
    // X refuses a window of zero width or height, hence the lower bound of 1. The one-pixel border
    // lies outside this size, so the image fills the inside exactly.
    xid = XCreateWindow(d, RootWindow(d, screen), screenRect.left, screenRect.top, std::max(1, screenRect.Width()),
                        std::max(1, screenRect.Height()), 1, CopyFromParent, InputOutput, CopyFromParent,
                        CWOverrideRedirect | CWSaveUnder | CWEventMask | CWBackPixel | CWBorderPixel, &a);
    surface = cairo_xlib_surface_create(d, xid, DefaultVisual(d, screen), std::max(1, screenRect.Width()),
                                        std::max(1, screenRect.Height()));
    image.Create(std::max(1, screenRect.Width()), std::max(1, screenRect.Height()));
    XMapRaised(d, xid);
  }
  ~PopupWindow() {
    // The surface draws on the X window, so it goes first. The flush makes the popup vanish now
    // rather than at the next pump.
    cairo_surface_destroy(surface);
    XDestroyWindow(display, xid);
    XFlush(display);
  }
  void Show() {
    // Finishes pending drawing on the image before it is read as a source.
    cairo_surface_flush(image.Surface());
    Blit(surface, image.Surface(), {0, 0, image.GetWidth(), image.GetHeight()});
    XFlush(display);
  }
};

// Keeps a popup of the given size on the screen, at the point when it fits.
Rect PlaceOnScreen(Display* d, Point at, Size size) {
  const int screen = DefaultScreen(d);
  return PlaceMenu(at, size, {DisplayWidth(d, screen), DisplayHeight(d, screen)});
}

// A dialog of the layer's own in a top-level window of its own connection.
struct OwnDialog {
  // Declared before dialog so that it is destroyed after it; the dialog's window needs its context
  // until the end.
  std::unique_ptr<Context> context;
  SimpleDialog dialog;
  OwnDialog(std::string prompt, bool withEdit, std::string text, bool withCancel)
      : dialog(std::move(prompt), withEdit, std::move(text), withCancel) {}
  // Takes the window out of the tree while the context still lives.
  ~OwnDialog() { dialog.Destroy(); }
};

}  // namespace

// ---- the back end ---------------------------------------------------------

struct X11Backend::Impl {
  Display* display = nullptr;
  // The host's window, or the root window for the layer's own dialogs.
  XWindow parent = 0;
  // The visual of parent. Windows are created with CopyFromParent, so surfaces and pixel values
  // must use this one.
  Visual* visual = nullptr;
  bool topLevel = false;  // the top window is a top-level window of its own (the layer's dialogs)
  std::string title;      // its title (UTF-8)
  XWindow transientFor = 0;
  // X id of the context's top window, 0 while there is none.
  XWindow topX = 0;
  Atom wmProtocols = 0, wmDelete = 0;
  // Leads from an event's X id to its Window, which it does not own. CreateNative adds entries and
  // DestroyNative removes them.
  std::unordered_map<XWindow, Window*> windows;
  // Tried in this order by RunFileDialog, which skips names other than these two.
  std::vector<std::string> choosers{"zenity", "kdialog"};
  std::unique_ptr<PopupWindow> tip;
  // Open messages, pumped and removed by PumpNative.
  std::vector<std::unique_ptr<OwnDialog>> messages;
  // The menu open now, served by PumpNative (see OpenMenu).
  std::shared_ptr<struct OpenMenuState> menu;

  ~Impl() {
    // Menu, messages and tooltip release X resources in their destructors, so they go while the
    // display is open. An open menu dropped here does not call its done function.
    menu.reset();
    messages.clear();
    tip.reset();
    if (display != nullptr) {
      // Unregistering comes after closing, so errors that arrive during the close are still
      // swallowed.
      XCloseDisplay(display);
      UnregisterDisplay(display);
    }
  }

  Window* Find(XWindow x) const {
    auto it = windows.find(x);
    return it == windows.end() ? nullptr : it->second;
  }

  // The top-level window of the host that holds our window (for dialogs).
  XWindow HostTopLevel() const {
    XWindow w = parent, root = 0, up = 0;
    XWindow* children = nullptr;
    unsigned count = 0;
    // Climbs one parent per round, and each round asks the server. The bound ends the climb after
    // 64 levels; 0 means no window was found, and OpenOwnDialog's dialog then gets no transient
    // hint.
    for (int depth = 0; depth < 64 && w != 0; ++depth) {
      if (!XQueryTree(display, w, &root, &up, &children, &count)) return 0;
      // XQueryTree allocates the child list even though only the parent is wanted.
      if (children != nullptr) XFree(children);
      // The climb stops below the root. An up of 0 means w is the root itself, which has no
      // parent.
      if (up == root || up == 0) return w;
      w = up;
    }
    return 0;
  }
};

namespace {

// Opens a connection and checks the parent window; null with a reason.
std::unique_ptr<X11Backend::Impl> OpenDisplay(const char* name, unsigned long parent, std::string* error) {
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    // With a null name XOpenDisplay uses the default display; XDisplayName gives that name for the
    // message.
    if (error != nullptr) *error = std::string("cannot open the X display ") + (name ? name : XDisplayName(nullptr));
    return nullptr;
  }
  // Must come before the parent is examined: a bad window id raises an X error, and without the
  // layer's handler the default one would end the process.
  RegisterDisplay(display);
  auto impl = std::make_unique<X11Backend::Impl>();
  // From here on Impl owns the connection, and its destructor closes and unregisters it on the
  // failure path too.
  impl->display = display;
  const XWindow root = DefaultRootWindow(display);
  // A parent of 0 stands for the root window, which is how OpenOwnDialog asks for a top-level
  // window.
  impl->parent = parent != 0 ? parent : root;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, impl->parent, &attributes)) {
    if (error != nullptr) *error = "the host window does not exist";
    return nullptr;  // Impl's destructor closes the connection
  }
  impl->visual = attributes.visual;
  impl->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  impl->wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Bool supported = False;
  // A held key then repeats as presses alone, without a release before each repeat.
  XkbSetDetectableAutoRepeat(display, True, &supported);
  return impl;
}

}  // namespace

std::unique_ptr<Context> Context::CreateX11(unsigned long parent, std::string* error, const char* displayName) {
  // Refused here because OpenDisplay would take 0 as the root window and put the editor on the
  // bare screen.
  if (parent == 0) {
    if (error != nullptr) *error = "no host window";
    return nullptr;
  }
  auto impl = OpenDisplay(displayName, parent, error);
  if (!impl) return nullptr;
  return std::make_unique<Context>(std::make_unique<X11Backend>(std::move(impl)));
}

X11Backend::X11Backend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Backend::~X11Backend() = default;

// Null when the context runs on another back end.
X11Backend* X11Backend::Of(Context& context) { return dynamic_cast<X11Backend*>(&context.GetBackend()); }

void X11Backend::SetChoosers(std::vector<std::string> programs) { impl_->choosers = std::move(programs); }

// For waiting with poll. Events Xlib has already queued don't make the descriptor readable, so
// pump before waiting.
int X11Backend::ConnectionFd() const { return ConnectionNumber(impl_->display); }

bool X11Backend::CreateNative(Window& window) {
  Display* d = impl_->display;
  XWindow parentX = impl_->parent;
  if (window.GetParent() != nullptr) {
    X11Peer* parentPeer = PeerOf(*window.GetParent());
    // A child needs its parent's X window, so parents must be created first.
    if (parentPeer == nullptr) return false;
    parentX = parentPeer->xid;
  }
  const Rect r = window.GetRect();
  // A Window may be empty, an X window may not: 0 by 0 becomes 1 by 1.
  const int w = std::max(1, r.Width()), h = std::max(1, r.Height());
  XSetWindowAttributes a{};
  // The server fills exposed areas with this colour before OnPaint's result arrives.
  a.background_pixel = PixelFor(impl_->visual, window.GetBackgroundColor());
  a.event_mask = kWindowEvents;
  // Keeps the existing pixels at the top left when the size changes; the default gravity would
  // discard them.
  a.bit_gravity = NorthWestGravity;
  Rect place = r;
  if (impl_->topLevel && window.GetParent() == nullptr) {
    // Centred on the screen; the window manager may move it.
    const int screen = DefaultScreen(d);
    // The rectangle's position is ignored here. A dialog 400 wide on a screen 1920 wide starts at
    // x = 760.
    place = Rect::FromSize((DisplayWidth(d, screen) - w) / 2, (DisplayHeight(d, screen) - h) / 2, w, h);
  }
  const XWindow x = XCreateWindow(d, parentX, place.left, place.top, w, h, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixel | CWEventMask | CWBitGravity, &a);
  if (x == 0) return false;
  auto peer = std::make_unique<X11Peer>();
  peer->xid = x;
  peer->surface = cairo_xlib_surface_create(d, x, impl_->visual, w, h);
  if (window.GetParent() == nullptr) {
    impl_->topX = x;
    if (impl_->topLevel) {
      // Sets the old-style name; _NET_WM_NAME below carries the same title marked as UTF-8.
      XStoreName(d, x, impl_->title.c_str());
      const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
      XChangeProperty(d, x, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(impl_->title.data()),
                      static_cast<int>(impl_->title.size()));
      // With this protocol the close button sends a ClientMessage, which PumpNative turns into
      // Escape, instead of cutting the connection.
      XSetWMProtocols(d, x, &impl_->wmDelete, 1);
      const Atom dialogType = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
      // Format 32 data is passed to Xlib as an array of long, which fits an Atom, even where long
      // has 64 bits.
      XChangeProperty(d, x, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&dialogType), 1);
      if (impl_->transientFor != 0) XSetTransientForHint(d, x, impl_->transientFor);
      XSizeHints hints{};
      // Equal minimum and maximum ask the window manager for a fixed size.
      hints.flags = PMinSize | PMaxSize;
      hints.min_width = hints.max_width = w;
      hints.min_height = hints.max_height = h;
      XSetWMNormalHints(d, x, &hints);
    }
  }
  impl_->windows[x] = &window;
  window.SetPeer(std::move(peer));
  // Mapped last, since a window manager reads type, hints and title when the window is mapped.
  if (window.IsVisible()) XMapWindow(d, x);
  XFlush(d);
  return true;
}

void X11Backend::DestroyNative(Window& window) {
  X11Peer* peer = PeerOf(window);
  if (peer == nullptr) return;
  // Events still queued for this X window now find no Window and are dropped by PumpNative.
  impl_->windows.erase(peer->xid);
  if (peer->xid == impl_->topX) impl_->topX = 0;
  cairo_surface_destroy(peer->surface);
  // The peer stays with the Window for now; the null keeps its destructor from freeing the surface
  // twice and makes Present do nothing.
  peer->surface = nullptr;
  XDestroyWindow(impl_->display, peer->xid);
  XFlush(impl_->display);
}

void X11Backend::PlaceNative(Window& window) {
  X11Peer* peer = PeerOf(window);
  if (peer == nullptr) return;
  const Rect r = window.GetRect();
  const int w = std::max(1, r.Width()), h = std::max(1, r.Height());
  if (impl_->topLevel && window.GetParent() == nullptr) {
    // Size only, so a dialog stays where the window manager or the user put it.
    XResizeWindow(impl_->display, peer->xid, w, h);
  } else {
    XMoveResizeWindow(impl_->display, peer->xid, r.left, r.top, w, h);
  }
  // Cairo does not notice that the X window was resized; without this it would go on clipping to
  // the old size.
  cairo_xlib_surface_set_size(peer->surface, w, h);
  XFlush(impl_->display);
}

void X11Backend::ShowNative(Window& window) {
  X11Peer* peer = PeerOf(window);
  if (peer == nullptr) return;
  window.IsVisible() ? XMapWindow(impl_->display, peer->xid) : XUnmapWindow(impl_->display, peer->xid);
  XFlush(impl_->display);
}

void X11Backend::RestackNative(Window& window) {
  if (window.GetParent() == nullptr) return;
  // XRestackWindows takes the siblings from the top down.
  std::vector<XWindow> order;
  const auto& siblings = window.GetParent()->Children();
  // Children are kept back to front, so the walk is reversed: A, B, C with C on top gives C, B, A.
  for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
    if (X11Peer* p = PeerOf(**it)) order.push_back(p->xid);
  }
  if (!order.empty()) XRestackWindows(impl_->display, order.data(), static_cast<int>(order.size()));
  XFlush(impl_->display);
}

unsigned long X11Backend::NativeHandle(const Window& window) const {
  X11Peer* peer = PeerOf(window);
  return peer != nullptr ? peer->xid : 0;
}

void X11Backend::Present(Window& window, const Rect& area, cairo_surface_t* src) {
  X11Peer* peer = PeerOf(window);
  // The surface is null once DestroyNative has run.
  if (peer == nullptr || peer->surface == nullptr) return;
  Blit(peer->surface, src, area);
  XFlush(impl_->display);
}

Point X11Backend::TopOrigin() {
  if (impl_->topX == 0) return {};
  int x = 0, y = 0;
  XWindow child = 0;
  // Asked from the server at each call, because the host can move without the editor's windows
  // changing their own position.
  XTranslateCoordinates(impl_->display, impl_->topX, DefaultRootWindow(impl_->display), 0, 0, &x, &y, &child);
  return {x, y};
}

void X11Backend::GrabPointer(Window& window) {
  X11Peer* peer = PeerOf(window);
  if (peer == nullptr) return;
  // With owner events False, pointer events are reported to this window in its coordinates, even
  // when the mouse is outside it, so a drag can leave the window.
  XGrabPointer(impl_->display, peer->xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  XFlush(impl_->display);
}

void X11Backend::UngrabPointer() {
  XUngrabPointer(impl_->display, CurrentTime);
  XFlush(impl_->display);
}

void X11Backend::FocusNative(Window& window) {
  X11Peer* peer = PeerOf(window);
  if (peer == nullptr) return;
  // Fails harmlessly (and silently) while the window is not viewable.
  XSetInputFocus(impl_->display, peer->xid, RevertToParent, CurrentTime);
  XFlush(impl_->display);
}

void X11Backend::PumpNative(Context& context) {
  Display* d = impl_->display;
  // Drains the connection before returning.
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (impl_->tip && ev.xany.window == impl_->tip->xid) {
      if (ev.type == Expose) impl_->tip->Show();
      continue;
    }
    // The menu comes before the windows, so while it is open it can take input that names an
    // editor window.
    if (MenuEvent(ev)) continue;
    Window* w = impl_->Find(ev.xany.window);
    if (w == nullptr) continue;
    switch (ev.type) {
      case Expose:
        w->InvalidateRect(Rect::FromSize(ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height));
        break;
      case ButtonPress:
      case ButtonRelease: {
        // X gives the point relative to the window the event names; the context expects the top
        // window's coordinates and picks the target itself.
        const Point top = w->ClientToTop({ev.xbutton.x, ev.xbutton.y});
        const unsigned mods = ModifiersOf(ev.xbutton.state);
        const bool down = ev.type == ButtonPress;
        // X focus goes to the top window on a press; which Window gets the keys is then the
        // context's matter.
        if (down && impl_->topX != 0) XSetInputFocus(d, impl_->topX, RevertToParent, CurrentTime);
        switch (ev.xbutton.button) {
          case Button1: context.DispatchMouseButton(MouseButton::Left, down, top, mods); break;
          case Button2: context.DispatchMouseButton(MouseButton::Middle, down, top, mods); break;
          case Button3: context.DispatchMouseButton(MouseButton::Right, down, top, mods); break;
          case Button4:
            // X reports a wheel notch as a press and a release of button 4 or 5; counting the
            // press alone gives one WHEEL_DELTA per notch.
            if (down) context.DispatchWheel(WHEEL_DELTA, top, mods);
            break;
          case Button5:
            if (down) context.DispatchWheel(-WHEEL_DELTA, top, mods);
            break;
          default: break;
        }
        break;
      }
      case MotionNotify: {
        // Only the latest position of a burst matters.
        while (XCheckTypedWindowEvent(d, ev.xany.window, MotionNotify, &ev)) {
        }
        context.DispatchMouseMove(w->ClientToTop({ev.xmotion.x, ev.xmotion.y}), ModifiersOf(ev.xmotion.state));
        break;
      }
      case KeyPress:
      case KeyRelease: {
        bool extended = false;
        // Index 0 ignores Shift, so the virtual key names the key and not the character: Shift
        // with the semicolon key still gives VK_OEM_1.
        const unsigned vk = VirtualKey(XLookupKeysym(&ev.xkey, 0), extended);
        unsigned mods = ModifiersOf(ev.xkey.state);
        const bool down = ev.type == KeyPress;
        // X keycodes start at 8, so 8 is taken off: keycode 38 gives 30. The extended flag sits
        // above this low byte.
        const unsigned scan = ((ev.xkey.keycode - 8) & 0xFF) | (extended ? unsigned{KF_EXTENDED} : 0u);
        // 0 for releases and for keys without a character.
        const unsigned ch = down ? CharOf(ev.xkey, mods) : 0;
        context.DispatchKey(down, vk, mods, scan);
        context.DispatchChar(ch, mods);
        break;
      }
      case LeaveNotify:
        if (ev.xcrossing.window == impl_->topX) context.DispatchMouseLeave();
        break;
      case ClientMessage:
        // The window manager's close button of the layer's own dialogs acts
        // as Escape.
        if (static_cast<Atom>(ev.xclient.data.l[0]) == impl_->wmDelete) {
          // Press, character and release, as a real Escape key would arrive.
          context.DispatchKey(true, VK_ESCAPE, kModNone);
          context.DispatchChar(27, kModNone);
          context.DispatchKey(false, VK_ESCAPE, kModNone);
        }
        break;
      default: break;
    }
  }
  // Messages shown by this editor close themselves when answered.
  for (auto& m : impl_->messages) m->context->Pump();
  // Removed after the pumping and not from a dialog's handler, because erasing an entry deletes
  // the context that would be calling that handler.
  impl_->messages.erase(std::remove_if(impl_->messages.begin(), impl_->messages.end(),
                                       [](const std::unique_ptr<OwnDialog>& m) {
                                         return m->dialog.GetResult() != SimpleDialog::Result::Open;
                                       }),
                        impl_->messages.end());
}

namespace {

// Reads the editor's pending events while a modal loop runs: it repaints,
// but input goes to the modal window only.
void PumpPaintOnly(Display* d, X11Backend::Impl& impl, Context& context) {
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    // Other events are dropped, not kept, so clicks made during a modal loop are not replayed
    // after it.
    if (ev.type != Expose) continue;
    if (Window* w = impl.Find(ev.xany.window)) {
      w->InvalidateRect(Rect::FromSize(ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height));
    }
  }
  context.PaintPending();
}

void DrawMenu(PopupWindow& popup, const Menu& menu, const MenuLayout& layout, int hover) {
  CDC dc(popup.image);
  // Calls the overload that draws into a CDC; this one adds the copy to the screen.
  DrawMenu(dc, menu, layout, hover);
  popup.image.MarkDirty();
  popup.Show();
}

}  // namespace

// A popup menu while it is open: its window, the entry under the mouse or
// the keys, and what to call when it closes. It takes the pointer and the
// keyboard (keys go to it whichever window had the focus) and is served by
// the back end's event pump, so the host's own event loop keeps running.
struct OpenMenuState {
  Display* display;
  // A copy, since the menu can outlive the OpenMenu call that was given it.
  Menu menu;
  // Must stay declared before popup, whose size is taken from it during construction.
  MenuLayout layout;
  PopupWindow popup;
  std::function<void(unsigned)> done;
  // Index into menu.Items(), -1 for none; the constructor replaces this with MenuStartEntry's
  // choice.
  int hover = -1;
  // Whether the popup has seen a press or a mouse move of its own since it opened; a release
  // chooses an entry only after one of them.
  bool pressed = false, moved = false;

  OpenMenuState(Display* d, const Menu& m, Point screen, std::function<void(unsigned)> whenDone)
      : display(d),
        menu(m),
        layout(m, DisplayHeight(d, DefaultScreen(d))),
        popup(d, PlaceOnScreen(d, screen, layout.size),
              ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask),
        done(std::move(whenDone)),
        hover(MenuStartEntry(m)) {
    // Owner events True: a press on one of this connection's windows names that window, while one
    // over another program is reported to the popup with a point outside it. Handle dismisses the
    // menu in both cases.
    XGrabPointer(d, popup.xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    // Not owner events: every key reaches the popup, whichever of our
    // windows holds the focus.
    XGrabKeyboard(d, popup.xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFlush(d);
    DrawMenu(popup, menu, layout, hover);
  }
  ~OpenMenuState() {
    // Runs before the popup member is destroyed, so the grabs end while their window still exists.
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XFlush(display);
  }

  // Handles an event of the menu's connection; true when it was the
  // menu's. Sets finished (and chosen) when the menu is done.
  bool Handle(const XEvent& ev, bool& finished, unsigned& chosen) {
    const int before = hover;
    if (ev.type == KeyPress) {
      // Keys belong to the menu while it is open, whatever window they name.
      XKeyEvent key = ev.xkey;
      bool extended = false;
      const MenuKeyResult r = PressMenuKey(menu, layout, hover, VirtualKey(XLookupKeysym(&key, 0), extended));
      hover = r.hover;
      // When the keys close the menu without a choice, chosen comes from the same result.
      if (r.close) finished = true, chosen = r.chosen;
    } else if (ev.type == KeyRelease) {
    } else if (ev.xany.window != popup.xid) {
      // A press anywhere else dismisses the menu (and does nothing else);
      // the pointer's other events are the menu's while it is open.
      if (ev.type == ButtonPress) finished = true;
      // Expose and other events return false, so the editor's windows keep repainting under the
      // menu.
      return ev.type == ButtonPress || ev.type == ButtonRelease || ev.type == MotionNotify;
    } else {
      switch (ev.type) {
        case Expose: DrawMenu(popup, menu, layout, hover); break;
        case MotionNotify: {
          const int i = layout.IndexAt({ev.xmotion.x, ev.xmotion.y});
          // Separators and other entries that can't be chosen count as no entry, so the highlight
          // goes off over them.
          hover = (i >= 0 && menu.Items()[i].IsSelectable()) ? i : -1;
          moved = true;
          break;
        }
        case ButtonPress:
          // Covers presses outside the popup, which the grab reports here. A press on an entry
          // waits for its release.
          if (layout.IndexAt({ev.xbutton.x, ev.xbutton.y}) < 0) finished = true;
          pressed = true;
          break;
        case ButtonRelease: {
          const int i = layout.IndexAt({ev.xbutton.x, ev.xbutton.y});
          // The release of the press that opened the menu chooses nothing
          // unless the mouse went to an entry first.
          if (i >= 0 && (pressed || moved) && menu.Items()[i].IsSelectable()) {
            chosen = menu.Items()[i].id;
            finished = true;
          }
          break;
        }
        default: break;
      }
    }
    // Redraws only when the highlight moved; a finished menu is about to go.
    if (!finished && hover != before) DrawMenu(popup, menu, layout, hover);
    return true;
  }
};

bool X11Backend::OpenMenu(Context&, const Menu& menu, Point screen, std::function<void(unsigned)> done) {
  if (menu.Items().empty()) {
    // Nothing to show, so the caller is answered at once and no grab is taken.
    done(0);
    return true;
  }
  // The old menu's destructor releases the connection's grabs, so it has to go before the new menu
  // takes them. Its done function is answered here too.
  CloseMenu();
  impl_->menu = std::make_shared<OpenMenuState>(impl_->display, menu, screen, std::move(done));
  return true;
}

void X11Backend::CloseMenu(unsigned chosen) {
  // Emptied before done is called, so MenuOpen is already false when the answer is acted on.
  std::shared_ptr<OpenMenuState> m = std::move(impl_->menu);
  if (m == nullptr) return;
  std::function<void(unsigned)> done = std::move(m->done);
  m.reset();  // the popup goes and the grabs end before the answer is acted on
  if (done) done(chosen);
}

bool X11Backend::MenuEvent(const XEvent& ev) {
  std::shared_ptr<OpenMenuState> m = impl_->menu;
  if (m == nullptr) return false;
  bool finished = false;
  unsigned chosen = 0;
  const bool taken = m->Handle(ev, finished, chosen);
  // Checks that the menu which handled the event is still the current one before closing it.
  if (finished && impl_->menu == m) CloseMenu(chosen);
  return taken;
}

bool X11Backend::MenuOpen() const { return impl_->menu != nullptr; }

unsigned X11Backend::TrackMenu(Context& context, const Menu& menu, Point screen) {
  // For callers that need the answer before they go on: the menu's own
  // events are served here until it closes; the editor keeps painting.
  Display* d = impl_->display;
  bool closed = false;
  unsigned chosen = 0;
  // The callback writes to locals of this function, which is sound because the loop below ends
  // only once it has run. An empty menu answers inside this call, so the loop is skipped and 0
  // returned.
  OpenMenu(context, menu, screen, [&](unsigned id) {
    chosen = id;
    closed = true;
  });
  while (!closed) {
    while (!closed && XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      // What the menu does not take is dropped, apart from Expose.
      if (MenuEvent(ev)) continue;
      if (ev.type == Expose) {
        if (Window* w = impl_->Find(ev.xany.window)) {
          w->InvalidateRect(Rect::FromSize(ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height));
        }
      }
    }
    if (closed) break;
    context.PaintPending();
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    // XPending has emptied the queue, so sleeping here misses nothing already read. The 50 ms
    // limit lets PaintPending run again without X events.
    poll(&p, 1, 50);
  }
  return chosen;
}

void X11Backend::ShowToolTip(Context&, const std::string& text, Point screen, int maxWidth) {
  Display* d = impl_->display;
  impl_->tip.reset();
  // The popup's size must be known before it is created, so the text is measured on a throwaway
  // bitmap.
  CBitmap probe;
  probe.Create(1, 1);
  CDC measure(probe);
  RECT r{0, 0, std::max(maxWidth, 40), 0};
  // DT_CALCRECT draws nothing and writes the needed size into r. The break and prefix flags match
  // the real drawing below, so lines wrap alike.
  measure.DrawText(text, &r, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
  // Adds margins of 4 at each side and 3 above and below, with the height held to 600. Text of 120
  // by 32 gives a popup of 128 by 38 and a text rectangle from (4, 3) to (124, 35).
  const Size size{static_cast<int>(r.right) + 8, std::min(static_cast<int>(r.bottom) + 6, 600)};
  impl_->tip = std::make_unique<PopupWindow>(d, PlaceOnScreen(d, screen, size), ExposureMask);
  CDC dc(impl_->tip->image);
  dc.FillSolidRect(CRect(0, 0, size.cx, size.cy), GetSysColor(COLOR_INFOBK));
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
  RECT tr{4, 3, size.cx - 4, size.cy - 3};
  dc.DrawText(text, &tr, DT_WORDBREAK | DT_NOPREFIX);
  impl_->tip->image.MarkDirty();
  impl_->tip->Show();
}

void X11Backend::HideToolTip() { impl_->tip.reset(); }

namespace {

// A context for one of the layer's own dialogs: a new connection to the
// same display, its top window a top-level window.
std::unique_ptr<OwnDialog> OpenOwnDialog(X11Backend::Impl& owner, const std::string& title, std::string prompt,
                                         bool withEdit, std::string text, bool withCancel) {
  auto impl = OpenDisplay(DisplayString(owner.display), 0, nullptr);
  if (!impl) return nullptr;
  // CreateNative reads topLevel, title and transientFor, so they are set before Create, and before
  // impl moves into the back end.
  impl->topLevel = true;
  impl->title = title;
  // Found on the owner's connection but usable on the new one, since X window ids belong to the
  // server.
  impl->transientFor = owner.HostTopLevel();
  auto dialog = std::make_unique<OwnDialog>(std::move(prompt), withEdit, std::move(text), withCancel);
  dialog->context = std::make_unique<Context>(std::make_unique<X11Backend>(std::move(impl)));
  const Size size = dialog->dialog.PreferredSize();
  // On failure the OwnDialog is deleted, which also closes its connection.
  if (!dialog->dialog.Create(*dialog->context, nullptr, Rect::FromSize(0, 0, size.cx, size.cy))) return nullptr;
  dialog->dialog.SetFocus();
  return dialog;
}

}  // namespace

std::optional<std::string> X11Backend::RunFileDialog(Context& context, const FileDialogRequest& request) {
  Display* d = impl_->display;
  // Run while a chooser or dialog is open so the editor still repaints; its input is discarded.
  auto idle = [&] { PumpPaintOnly(d, *impl_, context); };
  for (const std::string& program : impl_->choosers) {
    std::vector<std::string> argv;
    if (program == "zenity")
      argv = ZenityArguments(request);
    else if (program == "kdialog")
      argv = KdialogArguments(request);
    else
      continue;
    const ChooserOutcome outcome = RunChooser(argv, idle);
    // A program that could not be started leaves the choice to the next one in the list.
    if (!outcome.started) continue;
    if (outcome.exitCode == 0) return ChosenPathFromOutput(outcome.output);
    // A cancel is the user's answer, so no further chooser is tried.
    if (outcome.exitCode == 1) return std::nullopt;  // cancelled
    // Any other end (no display for it, a crash): try the next way.
  }

  // Reached when no chooser gave an answer: the user types the path into a dialog of the layer's
  // own.
  std::string prompt = request.title.empty() ? std::string("File name:") : request.title;
  if (request.mode == FileDialogMode::Folder) prompt += " (folder)";
  if (!request.filters.empty() && request.mode != FileDialogMode::Folder) {
    prompt += "\n";
    for (const FileFilter& f : request.filters) {
      prompt += f.name + " (";
      // A filter named Sound with wav and aif reads "Sound (*.wav *.aif) ".
      for (size_t i = 0; i < f.extensions.size(); ++i) prompt += (i ? " *." : "*.") + f.extensions[i];
      prompt += ") ";
    }
  }
  // The window title goes out as UTF-8, while the edited text is Windows-1252: the initial path is
  // converted on the way in and the answer on the way back.
  auto own = OpenOwnDialog(*impl_, Cp1252ToUtf8(request.title.empty() ? std::string("File") : request.title), prompt,
                           true, Utf8ToCp1252(request.initialPath), true);
  if (!own) return std::nullopt;
  X11Backend* ownBackend = X11Backend::Of(*own->context);
  // IsCreated also ends the loop when the window goes away without a result.
  while (own->dialog.GetResult() == SimpleDialog::Result::Open && own->dialog.IsCreated()) {
    own->context->Pump();
    idle();
    // Waits on both connections, the dialog's for input and the editor's for repaints.
    pollfd p[2] = {{ownBackend->ConnectionFd(), POLLIN, 0}, {ConnectionNumber(d), POLLIN, 0}};
    poll(p, 2, 30);
  }
  // An empty name counts as a cancel.
  if (own->dialog.GetResult() != SimpleDialog::Result::Ok || own->dialog.GetText().empty()) return std::nullopt;
  return Cp1252ToUtf8(own->dialog.GetText());
}

void X11Backend::ShowMessage(Context&, const std::string& text, const std::string& caption) {
  // Bounded like the message sink: a module reporting in a loop cannot
  // fill the screen.
  constexpr size_t kMaxOpen = 8;
  // A ninth message is dropped while eight are open. Answered ones leave the list in PumpNative,
  // so room appears with the next pump.
  if (impl_->messages.size() >= kMaxOpen) return;
  auto own =
      OpenOwnDialog(*impl_, Cp1252ToUtf8(caption.empty() ? std::string("Message") : caption), text, false, {}, false);
  // Returns without waiting for the answer; PumpNative serves the dialog from now on.
  if (own) impl_->messages.push_back(std::move(own));
}

}  // namespace platform::ui
