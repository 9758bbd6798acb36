/*
 * Stands in for a display by keeping each window's pixels in an offscreen cairo image. Present
 * copies painted areas into those images, and Snapshot composes them, with the open menu on top,
 * into one picture for saving or probing. Injected mouse and key input is offered to the open menu
 * first and reaches the Context's dispatch only when the menu does not take it. Dialogs, messages,
 * tool tips and waiting menus are recorded, and file dialogs and waiting menus are answered from
 * queues filled beforehand.
 */
#include "platform/ui/HeadlessBackend.h"

#include <cairo.h>

#include "platform/gfx/CDC.h"
#include "platform/gfx/GdiObjects.h"
#include "platform/gfx/TextProbe.h"
#include "platform/ui/Context.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

// The offscreen surface of one window.
struct HeadlessPeer : NativePeer {
  // Owned by the peer, which releases it in its destructor; MakeSurface releases the old one
  // itself when it replaces it.
  cairo_surface_t* surface = nullptr;
  ~HeadlessPeer() override {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
};

void FillColorref(cairo_t* cr, uint32_t colorref) {
  // Red sits in the lowest byte: 0xFF8000 gives red 0, green 128/255 and blue 1.
  cairo_set_source_rgb(cr, (colorref & 0xFF) / 255.0, ((colorref >> 8) & 0xFF) / 255.0,
                       ((colorref >> 16) & 0xFF) / 255.0);
}

// Makes the window's surface at its current size, filled with its colour.
void MakeSurface(Window& window, HeadlessPeer& peer) {
  if (peer.surface != nullptr) cairo_surface_destroy(peer.surface);
  const Rect r = window.GetClientRect();
  // Negative sizes are raised to 0, because cairo answers them with a surface in an error state.
  peer.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(r.Width(), 0), std::max(r.Height(), 0));
  cairo_t* cr = cairo_create(peer.surface);
  FillColorref(cr, window.GetBackgroundColor());
  cairo_paint(cr);
  cairo_destroy(cr);
}

// Draws window (its surface, then its children) at offset, clipped to clip.
void Compose(cairo_t* cr, const Window& window, Point offset) {
  // A hidden window hides its whole subtree, as the children are reached only through it.
  if (!window.IsVisible()) return;
  auto* peer = static_cast<HeadlessPeer*>(window.Peer());
  const Rect area = window.GetClientRect().Offset(offset);
  cairo_save(cr);
  cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
  // Clips nest: each level intersects with its parent's until cairo_restore, so a child cannot
  // draw beyond its ancestors.
  cairo_clip(cr);
  if (peer != nullptr && peer->surface != nullptr) {
    cairo_set_source_surface(cr, peer->surface, offset.x, offset.y);
    cairo_paint(cr);
  }
  // A child's rectangle is relative to its parent. With the parent at (10, 20) and the child at
  // (5, 5), the child is drawn at (15, 25). Later children cover earlier ones.
  for (const Window* child : window.Children()) Compose(cr, *child, offset + child->GetRect().TopLeft());
  cairo_restore(cr);
}

}  // namespace

bool HeadlessBackend::CreateNative(Window& window) {
  auto peer = std::make_unique<HeadlessPeer>();
  MakeSurface(window, *peer);
  window.SetPeer(std::move(peer));
  return true;
}

void HeadlessBackend::PlaceNative(Window& window) {
  auto* peer = static_cast<HeadlessPeer*>(window.Peer());
  const Rect r = window.GetClientRect();
  // A mere move keeps the pixels. A new size replaces the surface, and its former contents give
  // way to the background colour.
  if (peer != nullptr && (cairo_image_surface_get_width(peer->surface) != r.Width() ||
                          cairo_image_surface_get_height(peer->surface) != r.Height())) {
    MakeSurface(window, *peer);
  }
}

void HeadlessBackend::Present(Window& window, const Rect& area, cairo_surface_t* src) {
  auto* peer = static_cast<HeadlessPeer*>(window.Peer());
  if (peer == nullptr || peer->surface == nullptr) return;
  cairo_t* cr = cairo_create(peer->surface);
  // SOURCE replaces the old pixels outright, where the default operator would blend a translucent
  // src with them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
  cairo_clip(cr);
  // The origin of src lands on the area's top left corner, so src holds just the area and not the
  // whole window.
  cairo_set_source_surface(cr, src, area.left, area.top);
  cairo_paint(cr);
  cairo_destroy(cr);
}

// The caller owns the returned image and must destroy it, as SavePng does. Without a top window
// the result is null.
cairo_surface_t* HeadlessBackend::Snapshot(Context& context) {
  Window* top = context.GetTopWindow();
  if (top == nullptr) return nullptr;
  const Rect r = top->GetClientRect();
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.Width(), r.Height());
  cairo_t* cr = cairo_create(image);
  Compose(cr, *top, Point{});
  cairo_destroy(cr);
  if (openMenu_ != nullptr) {
    // The open menu over everything, with a one-pixel dark border as the
    // display's popup windows have.
    const Rect& at = openMenu_->place;
    CBitmap menu;
    if (menu.Create(at.Width(), at.Height())) {
      {
        platform::gfx::TextProbe::SetOrigin(at.left, at.top, CRect(at.left, at.top, at.right, at.bottom));
        // The inner block ends the CDC's life before the bitmap's surface is flushed and used as a
        // source below.
        CDC dc(menu);
        DrawMenu(dc, openMenu_->menu, openMenu_->layout, openMenu_->hover);
      }
      cairo_surface_flush(menu.Surface());
      cairo_t* over = cairo_create(image);
      cairo_set_source_rgb(over, 0, 0, 0);
      // The black rectangle reaches one pixel beyond the menu on each side. A menu at (10, 10) of
      // 100 by 50 gets one at (9, 9) of 102 by 52, and the menu then covers all but the edge.
      cairo_rectangle(over, at.left - 1, at.top - 1, at.Width() + 2, at.Height() + 2);
      cairo_fill(over);
      cairo_set_source_surface(over, menu.Surface(), at.left, at.top);
      cairo_rectangle(over, at.left, at.top, at.Width(), at.Height());
      cairo_fill(over);
      cairo_destroy(over);
    }
  }
  cairo_surface_flush(image);
  return image;
}

bool HeadlessBackend::SavePng(Context& context, const std::string& path) {
  cairo_surface_t* image = Snapshot(context);
  if (image == nullptr) return false;
  const bool ok = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  return ok;
}

uint32_t HeadlessBackend::PixelAt(cairo_surface_t* image, int x, int y) {
  // A point outside the image gives 0, which is also the value of a black pixel.
  if (image == nullptr || x < 0 || y < 0 || x >= cairo_image_surface_get_width(image) ||
      y >= cairo_image_surface_get_height(image)) {
    return 0;
  }
  const unsigned char* row =
      cairo_image_surface_get_data(image) + static_cast<size_t>(y) * cairo_image_surface_get_stride(image);
  // Expects an image of 32-bit pixels. The mask drops the top byte, unused in RGB24, leaving
  // 0xRRGGBB, with red and blue the other way round from the background colours.
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

void HeadlessBackend::InjectMouseDown(Context& context, MouseButton button, Point top, unsigned modifiers) {
  if (MenuMouse(kMenuPress, top)) return;
  context.DispatchMouseButton(button, true, top, modifiers);
}

void HeadlessBackend::InjectMouseUp(Context& context, MouseButton button, Point top, unsigned modifiers) {
  if (MenuMouse(kMenuRelease, top)) return;
  context.DispatchMouseButton(button, false, top, modifiers);
}

void HeadlessBackend::InjectClick(Context& context, MouseButton button, Point top, unsigned modifiers) {
  InjectMouseDown(context, button, top, modifiers);
  InjectMouseUp(context, button, top, modifiers);
}

void HeadlessBackend::InjectMouseMove(Context& context, Point top, unsigned modifiers) {
  if (MenuMouse(kMenuMove, top)) return;
  context.DispatchMouseMove(top, modifiers);
}

void HeadlessBackend::InjectWheel(Context& context, int delta, Point top, unsigned modifiers) {
  if (MenuMouse(kMenuWheel, top)) return;
  context.DispatchWheel(delta, top, modifiers);
}

void HeadlessBackend::InjectKeyDown(Context& context, unsigned vk, unsigned modifiers) {
  if (MenuKey(vk)) return;
  context.DispatchKey(true, vk, modifiers);
  context.DispatchChar(CharFromKey(vk, modifiers), modifiers);
}

void HeadlessBackend::InjectKeyUp(Context& context, unsigned vk, unsigned modifiers) {
  if (MenuOpen()) return;  // keys are the open menu's
  context.DispatchKey(false, vk, modifiers);
}

unsigned HeadlessBackend::TrackMenu(Context&, const Menu& menu, Point screen) {
  // The menu is recorded even when no answer is queued; the result is then 0.
  shownMenus_.push_back({menu, screen});
  if (menuAnswers_.empty()) return 0;
  const unsigned id = menuAnswers_.front();
  menuAnswers_.pop_front();
  return id;
}

bool HeadlessBackend::OpenMenu(Context& context, const Menu& menu, Point screen, std::function<void(unsigned)> done) {
  // Queued answers and empty menus go the waiting way (TrackMenu).
  if (!menuAnswers_.empty() || menu.Items().empty() || context.GetTopWindow() == nullptr) return false;
  // An earlier menu is ended first, so its callback runs before the new one is recorded and
  // placed.
  CloseMenu();
  shownMenus_.push_back({menu, screen});
  // The top window stands for the screen: the menu is placed to show whole
  // in the snapshot where it can.
  const Rect top = context.GetTopWindow()->GetClientRect();
  MenuLayout layout(menu, top.Height());
  // Subtracting origin_ turns screen into top-window coordinates: (150, 90) with an origin of
  // (100, 50) becomes (50, 40).
  const Rect place = PlaceMenu(screen - origin_, layout.size, {top.Width(), top.Height()});
  openMenu_.reset(new OpenMenuState{menu, std::move(layout), place, std::move(done), MenuStartEntry(menu)});
  return true;
}

Rect HeadlessBackend::OpenMenuRect() const { return openMenu_ ? openMenu_->place : Rect{}; }

void HeadlessBackend::CloseMenu(unsigned chosen) {
  // The state is taken out of openMenu_ before the callback runs, so the callback sees no open
  // menu and may open another. The local pointer keeps the callback alive until it returns, and a
  // second close finds nothing to do.
  std::unique_ptr<OpenMenuState> m = std::move(openMenu_);
  if (m != nullptr && m->done) m->done(chosen);
}

bool HeadlessBackend::MenuMouse(int kind, Point top) {
  if (openMenu_ == nullptr) {
    // A release left over from a dismissing press is kept from the windows once. The next press
    // also clears the flag, so it cannot eat the release of a later click.
    const bool swallow = kind == kMenuRelease && swallowRelease_;
    if (kind == kMenuRelease || kind == kMenuPress) swallowRelease_ = false;
    return swallow;
  }
  // This reference dies with CloseMenu, so m must not be used after any of the calls below.
  OpenMenuState& m = *openMenu_;
  const bool inside = m.place.Contains(top);
  const int i = inside ? m.layout.IndexAt(top - m.place.TopLeft()) : -1;
  const bool selectable = i >= 0 && m.menu.Items()[static_cast<size_t>(i)].IsSelectable();
  switch (kind) {
    case kMenuMove:
      if (inside) {
        // Over an entry that cannot be chosen the highlight goes out; outside the menu it stays
        // where it was.
        m.hover = selectable ? i : -1;
        m.moved = true;
      }
      break;
    case kMenuPress:
      if (inside) {
        m.pressed = true;
        break;
      }
      // A press elsewhere dismisses the menu and does nothing else.
      swallowRelease_ = true;
      CloseMenu(0);
      break;
    case kMenuRelease:
      // The release of the press that opened the menu chooses nothing
      // unless the mouse went to an entry first.
      if (selectable && (m.pressed || m.moved)) CloseMenu(m.menu.Items()[static_cast<size_t>(i)].id);
      break;
    default:  // the wheel
      CloseMenu(0);
      break;
  }
  // An event that found a menu open counts as used, even when it closed that menu.
  return true;
}

bool HeadlessBackend::MenuKey(unsigned vk) {
  if (openMenu_ == nullptr) return false;
  OpenMenuState& m = *openMenu_;
  const MenuKeyResult r = PressMenuKey(m.menu, m.layout, m.hover, vk);
  // Stored before a possible close, since CloseMenu destroys the state that m refers to.
  m.hover = r.hover;
  if (r.close) CloseMenu(r.chosen);
  return true;
}

void HeadlessBackend::ShowToolTip(Context&, const std::string& text, Point screen, int maxWidth) {
  tip_ = text;
  tipPoint_ = screen;
  tipMaxWidth_ = maxWidth;
}

std::optional<std::string> HeadlessBackend::RunFileDialog(Context&, const FileDialogRequest& request) {
  // Recorded before the queue is looked at, so unanswered requests can be inspected too.
  fileRequests_.push_back(request);
  if (fileAnswers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

void HeadlessBackend::ShowMessage(Context&, const std::string& text, const std::string& caption) {
  messages_.push_back({text, caption});
}

}  // namespace platform::ui
