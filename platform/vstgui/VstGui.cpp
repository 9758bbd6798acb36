/*
 * Carries the kit's views, bitmaps and frame on the windowing layer. Input messages reach the
 * frame's window, which hands them to the frame; the frame finds the deepest view under the mouse
 * and remembers it until the button is released. Drawing runs the other way: a change only marks a
 * view dirty, and the frame's idle collects the dirty rectangles, invalidates them and lets the
 * window paint, which calls the views' draw. Containers keep child positions relative to
 * themselves, so both paths shift coordinates at each level. The list of live frames and the
 * active frame are shared by the whole process, under one lock.
 */
#include "platform/vstgui/VstGui.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/gfx/CDC.h"
#include "platform/gfx/ImageDecode.h"
#include "platform/ui/Context.h"
#include "platform/ui/EditorTestDriver.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "platform/vst2/AEffGUIEditor.h"

namespace vstgui {

// Only the alpha of 0 matters here: the drawing calls return early on it, so the white is not
// painted.
const CColor kTransparentCColor{255, 255, 255, 0};
const CColor kBlackCColor{0, 0, 0, 255};
const CColor kWhiteCColor{255, 255, 255, 255};
const CColor kGreyCColor{127, 127, 127, 255};
const CColor kRedCColor{255, 0, 0, 255};
const CColor kGreenCColor{0, 255, 0, 255};
const CColor kBlueCColor{0, 0, 255, 255};

namespace {

// Drops the alpha, so callers must deal with alpha 0 themselves; any other alpha is drawn at full
// strength.
COLORREF colorRef(CColor c) { return RGB(c.red, c.green, c.blue); }

// Adds the context's origin, which turns coordinates relative to a container into those of the
// window.
RECT toRECT(const CRect& r, CPoint origin) {
  return RECT{static_cast<int32_t>(r.left + origin.h), static_cast<int32_t>(r.top + origin.v),
              static_cast<int32_t>(r.right + origin.h), static_cast<int32_t>(r.bottom + origin.v)};
}

struct FontSpec {
  int height;
  bool bold;
};
// Indexed by font number, so the order of the entries must match the font constants.
constexpr FontSpec kFonts[kNumStandardFonts] = {{12, true},  {18, false}, {14, false}, {12, false},
                                                {10, false}, {9, false},  {9, false},  {12, false}};

// One face per font number, made together on first use by whichever
// editor draws first (editors of several instances may draw on threads of
// their own) and only read afterwards.
::CFont& fontFor(CFont font) {
  static ::CFont fonts[kNumStandardFonts];
  static std::once_flag made;
  std::call_once(made, [] {
    for (int i = 0; i < kNumStandardFonts; ++i)
      fonts[i].CreateFont(-kFonts[i].height, 0, 0, 0, kFonts[i].bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                          "Helvetica");
  });
  // A number outside the table falls back to the normal font instead of reading past the array.
  int i = (font >= 0 && font < kNumStandardFonts) ? font : kNormalFont;
  return fonts[i];
}

// Folder set by the program; while it is empty, getResourceFolder works out the default one.
std::string& folderOverride() {
  static std::string folder;
  return folder;
}

// Set by every editor of the plug-in (to the same files), read by bitmaps.
std::atomic<const std::vector<platform::EmbeddedFile>*>& builtinImages() {
  // Holds only a pointer: the list it refers to must stay alive for as long as bitmaps may be
  // constructed.
  static std::atomic<const std::vector<platform::EmbeddedFile>*> images{nullptr};
  return images;
}

// Finds the file this code was loaded from by asking for the module that contains this very
// function. A module at /a/b/Synth.so gives /a/b/Synth, a folder beside it with the same name; a
// path without a slash, Synth.so, gives ./Synth.
std::string defaultResourceFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&defaultResourceFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
  std::string path = info.dli_fname;
  // Without a slash find_last_of returns npos, and adding 1 wraps it to 0, so the whole path is
  // taken as the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.find_last_of('/'));
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
  return dir + "/" + name;
}

// The drawing libraries allocate process-lifetime tables when they are
// loaded and never free them; a host that loads and unloads a plug-in (as
// hosts do when they scan) would lose them on every cycle. Once the kit is
// used they stay loaded for the life of the process. RTLD_NOLOAD: only
// libraries that are loaded already are pinned, nothing new is loaded.
void pinDrawingLibraries() {
  // The static's initialiser runs once even when several threads arrive together. The dlopen
  // results are ignored on purpose: a library that is not loaded yields null, and there is then
  // nothing to pin.
  static const bool pinned = [] {
    for (const char* name : {"libpixman-1.so.0", "libcairo.so.2", "libfontconfig.so.1", "libfreetype.so.6"})
      dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return true;
  }();
  (void)pinned;
}

// The frames of every editor in the process, newest last, and the active
// one: editors of several instances open and close on threads of their own.
std::mutex& framesLock() {
  // Guards both activeFrame and liveFrames; hold it for every use of either, as they return bare
  // references.
  static std::mutex lock;
  return lock;
}
CFrame*& activeFrame() {
  static CFrame* frame = nullptr;
  return frame;
}
std::vector<CFrame*>& liveFrames() {
  static std::vector<CFrame*> frames;
  return frames;
}

void idleFrame(::CFrame* frame) { frame->idle(); }

VstIntPtr frameTestRequest(::CFrame* frame, VstIntPtr op, void* ptr) {
  frame->update();  // what the request sees (or saves) is what the views show now
  return platform::ui::HandleEditorTestRequest(frame->getContext(), op, ptr);
}

}  // namespace

// ---------------------------------------------------------------- drawing

void CDrawContext::setFont(CFont font) {
  font_ = font;
  dc_.SelectObject(&fontFor(font));
}

void CDrawContext::fillRect(const CRect& rect, CColor colour) {
  // Fully transparent means no drawing at all, since the fill itself knows no alpha.
  if (colour.alpha == 0) return;
  dc_.FillSolidRect(toRECT(rect, origin_), colorRef(colour));
}

void CDrawContext::frameRect(const CRect& rect, CColor colour) {
  if (colour.alpha == 0) return;
  CBrush brush(colorRef(colour));
  RECT r = toRECT(rect, origin_);
  dc_.FrameRect(r, &brush);
}

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign align) {
  if (text == nullptr || fontColour_.alpha == 0) return;
  // Selected again for each string, so the text has the right face even if something else was
  // selected into the context after setFont.
  dc_.SelectObject(&fontFor(font_));
  dc_.SetTextColor(colorRef(fontColour_));
  dc_.SetBkMode(TRANSPARENT);
  RECT r = toRECT(rect, origin_);
  // DT_NOPREFIX keeps an ampersand in the text as a plain character instead of an underline mark.
  unsigned format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                    (align == kCenterText  ? DT_CENTER
                     : align == kRightText ? DT_RIGHT
                                           : DT_LEFT);
  // The clip keeps a text longer than its rectangle from running over neighbouring views;
  // restoring the saved state lifts it again for the next drawing call.
  int saved = dc_.SaveDC();
  dc_.IntersectClipRect(r);
  dc_.DrawText(text, &r, format);
  dc_.RestoreDC(saved);
}

// ---------------------------------------------------------------- bitmaps

struct CBitmap::Pixels {
  ::CBitmap image;
  // Chooses how draw copies the image: blended when set, a plain copy otherwise.
  bool alpha = false;
};

// Affects bitmaps constructed from now on; those already loaded keep their pixels.
void CBitmap::setResourceFolder(const std::string& folder) { folderOverride() = folder; }

void CBitmap::setBuiltinImages(const std::vector<platform::EmbeddedFile>* images) { builtinImages().store(images); }

std::string CBitmap::getResourceFolder() {
  return folderOverride().empty() ? defaultResourceFolder() : folderOverride();
}

// Id 128 is looked up as bmp00128.png. When no source can be decoded the constructor returns early
// and pixels_ stays null, so draw then does nothing.
CBitmap::CBitmap(long resourceId) : id_(resourceId) {
  pinDrawingLibraries();
  char name[32];
  std::snprintf(name, sizeof name, "bmp%05ld.png", resourceId);
  platform::DecodedImage decoded;
  // A file in the resource folder wins over the built-in image of the same name; the built-in one
  // is tried when the file is absent or cannot be decoded.
  if (platform::DecodePngFile(getResourceFolder() + "/" + name, false, decoded) != platform::DecodeResult::ok) {
    const std::vector<platform::EmbeddedFile>* images = builtinImages().load();
    const platform::EmbeddedFile* builtin = images ? platform::FindEmbeddedFile(*images, name) : nullptr;
    if (builtin == nullptr || platform::DecodePngMemory(builtin->Bytes(), false, decoded) != platform::DecodeResult::ok)
      return;
  }
  auto pixels = std::make_unique<Pixels>();
  // The top byte is transparency, not opacity: 0 is opaque. One pixel with a non-zero value is
  // enough to make the whole image an alpha image.
  for (uint32_t p : decoded.colour) pixels->alpha |= (p >> 24) != 0;
  if (!pixels->image.Create(decoded.width, decoded.height, pixels->alpha)) return;
  uint32_t* bits = pixels->image.GetBits();
  int stride = pixels->image.StridePixels();
  for (int y = 0; y < decoded.height; ++y) {
    for (int x = 0; x < decoded.width; ++x) {
      uint32_t p = decoded.colour[static_cast<size_t>(y) * decoded.width + x];
      if (pixels->alpha) {
        // Premultiplied ARGB from the decoder's transparency byte.
        uint32_t a = 255 - (p >> 24);
        // Adding 127 rounds to nearest. With a transparency byte of 128, a is 127, and a channel
        // of 128 becomes (128 * 127 + 127) / 255 = 64, where plain truncation would give 63.
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        p = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
      } else {
        p &= 0xFFFFFF;
      }
      // Rows in the image are stride pixels apart, while the decoder's rows are packed at the
      // image width, so the two indices differ.
      bits[static_cast<size_t>(y) * stride + x] = p;
    }
  }
  // The pixels were written straight into memory, past the drawing calls, so the image has to be
  // told that they changed.
  pixels->image.MarkDirty();
  // Size and pixels are set only after everything succeeded, so a failed load never leaves a
  // half-filled bitmap.
  width_ = decoded.width;
  height_ = decoded.height;
  pixels_ = std::move(pixels);
}

CBitmap::~CBitmap() = default;

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  if (!pixels_ || context == nullptr) return;
  // Copies no more than what is left of the bitmap beyond the offset: a 100 wide bitmap at offset
  // 80 fills only 20 pixels of a 50 wide rectangle.
  long w = std::min(rect.width(), width_ - offset.h);
  long h = std::min(rect.height(), height_ - offset.v);
  if (w <= 0 || h <= 0 || offset.h < 0 || offset.v < 0) return;
  CPoint o = context->getOffset();
  int x = static_cast<int>(rect.left + o.h), y = static_cast<int>(rect.top + o.v);
  // Source and target have the same size in both branches, so the image is never scaled.
  if (pixels_->alpha) {
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    context->dc().AlphaBlend(x, y, static_cast<int>(w), static_cast<int>(h), &pixels_->image,
                             static_cast<int>(offset.h), static_cast<int>(offset.v), static_cast<int>(w),
                             static_cast<int>(h), blend);
  } else {
    context->dc().BitBlt(x, y, static_cast<int>(w), static_cast<int>(h), &pixels_->image, static_cast<int>(offset.h),
                         static_cast<int>(offset.v), SRCCOPY);
  }
}

// ---------------------------------------------------------------- views

CView::~CView() {
  // Otherwise the frame could go on sending mouse moves to a deleted view.
  if (frame_ != nullptr) frame_->forgetMouseView(this);
}

void CView::draw(CDrawContext*) { setDirty(false); }
bool CView::onMouseDown(CPoint&, long) { return false; }
void CView::onMouseMoved(CPoint&, long) {}
void CView::onMouseUp(CPoint&, long) {}
bool CView::onWheel(const CPoint&, float, long) { return false; }

void CView::setViewSize(const CRect& rect) {
  size_ = rect;
  setDirty();
}

// A view's size is relative to its parent, so the origins of all ancestors are added. A view at
// (5, 5) in a container at (10, 20) of a frame at (0, 0) starts at (15, 25).
CRect CView::getFrameRect() const {
  CRect r = size_;
  for (const CViewContainer* p = parent_; p != nullptr; p = p->getParentView())
    r.offset(p->getViewSize().left, p->getViewSize().top);
  return r;
}

void CView::attached(CViewContainer* parent, CFrame* frame) {
  parent_ = parent;
  frame_ = frame;
  setDirty();
}

void CView::removed() {
  // Must come before frame_ is cleared, as the frame is reached through it.
  if (frame_ != nullptr) frame_->forgetMouseView(this);
  parent_ = nullptr;
  frame_ = nullptr;
}

CViewContainer::CViewContainer(const CRect& size, CFrame* /*frame*/, CBitmap* background) : CView(size) {
  // The frame is taken when the container is attached: one that is never
  // attached may outlive the frame it was made for, and must not call it.
  setBackground(background);
}

CViewContainer::~CViewContainer() {
  // Gives back the reference taken over in addView for each child; children that others still hold
  // live on without a parent.
  removeAll(true);
  setBackground(nullptr);
}

void CViewContainer::setBackground(CBitmap* background) {
  // The new bitmap is held before the old one is let go, so setting the same bitmap again cannot
  // drop its last reference in between.
  if (background != nullptr) background->remember();
  if (background_ != nullptr) background_->forget();
  background_ = background;
  setDirty();
}

// Takes over the caller's reference, as no remember is made here; after a false return the caller
// still owns the view. A view that already has a parent is refused, so it never sits in two
// containers.
bool CViewContainer::addView(CView* view) {
  if (view == nullptr || view->getParentView() != nullptr || view == this) return false;
  children_.push_back(view);
  // A container that is not itself in a parent passes on no frame; its children get one when
  // attached runs down the tree. The frame has no parent but counts as attached.
  view->attached(this, parent_ != nullptr || dynamic_cast<CFrame*>(this) != nullptr ? frame_ : nullptr);
  return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end()) return false;
  // The area it covered is drawn again.
  setDirty();
  // The view leaves the list before removed is called, so the container no longer draws it or
  // finds it from then on. The forget comes last because it may delete the view.
  children_.erase(it);
  view->removed();
  if (withForget) view->forget();
  return true;
}

bool CViewContainer::removeAll(bool withForget) {
  while (!children_.empty()) removeView(children_.back(), withForget);
  return true;
}

// Looks at direct children only, not at views nested deeper.
bool CViewContainer::isChild(const CView* view) const {
  return std::find(children_.begin(), children_.end(), view) != children_.end();
}

CView* CViewContainer::getView(long index) const {
  return index >= 0 && index < getNbViews() ? children_[static_cast<size_t>(index)] : nullptr;
}

void CViewContainer::drawBackground(CDrawContext* context) {
  // Starts at 0, 0 because the caller has already moved the context's origin to this container.
  CRect own(0, 0, size_.width(), size_.height());
  if (background_ != nullptr && background_->isLoaded())
    background_->draw(context, own);
  else if (!transparent_)
    context->fillRect(own, backColour_);
}

// Children draw relative to this container, so the origin is shifted for them and put back
// afterwards for the siblings that follow. Only the container's own flag is cleared here; each
// child clears its own in its draw.
void CViewContainer::draw(CDrawContext* context) {
  CPoint saved = context->getOffset();
  context->setOffset(CPoint(saved.h + size_.left, saved.v + size_.top));
  drawBackground(context);
  for (CView* child : children_) child->draw(context);
  context->setOffset(saved);
  dirty_ = false;
}

CView* CViewContainer::viewAt(const CPoint& where) const {
  // Searches backwards: later children are drawn over earlier ones, so the topmost is found first.
  // Views with the mouse disabled are passed over, which lets one beneath them take the event.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if ((*it)->getMouseEnabled() && (*it)->getViewSize().pointInside(where)) return *it;
  return nullptr;
}

bool CViewContainer::onMouseDown(CPoint& where, long buttons) {
  // The position arrives relative to this container's parent; a shifted copy goes to the child and
  // the caller's point stays unchanged.
  CPoint local(where.h - size_.left, where.v - size_.top);
  CView* view = viewAt(local);
  return view != nullptr && view->onMouseDown(local, buttons);
}

bool CViewContainer::onWheel(const CPoint& where, float distance, long buttons) {
  CPoint local(where.h - size_.left, where.v - size_.top);
  CView* view = viewAt(local);
  return view != nullptr && view->onWheel(local, distance, buttons);
}

bool CViewContainer::isDirty() const {
  if (dirty_) return true;
  return std::any_of(children_.begin(), children_.end(), [](const CView* v) { return v->isDirty(); });
}

// Changes the container's own flag only; after setDirty(false) isDirty can still be true because
// of a child.
void CViewContainer::setDirty(bool dirty) { dirty_ = dirty; }

void CViewContainer::attached(CViewContainer* parent, CFrame* frame) {
  CView::attached(parent, frame);
  for (CView* child : children_) child->attached(this, frame);
}

void CViewContainer::removed() {
  // The children are told first so that their own removed code runs, for example to let go of a
  // held button. That also clears their parent, hence the second loop below, which restores it
  // without a frame.
  for (CView* child : children_) child->removed();
  CView::removed();
  // The children stay attached to this container.
  for (CView* child : children_) child->attached(this, nullptr);
}

// Clears each flag as it records the area, so a change made during the painting that follows is
// marked anew and picked up by the next update.
void CViewContainer::collectDirty(std::vector<CRect>& areas) {
  if (dirty_) {
    areas.push_back(getFrameRect());
    dirty_ = false;
  }
  for (CView* child : children_) {
    // A nested container is walked rather than asked isDirty, which is true for any dirty
    // descendant; asking would repaint the whole container for one changed control.
    if (auto* c = dynamic_cast<CViewContainer*>(child)) {
      c->collectDirty(areas);
    } else if (child->isDirty()) {
      areas.push_back(child->getFrameRect());
      child->setDirty(false);
    }
  }
}

// ---------------------------------------------------------------- frame

struct CFrame::Window : platform::ui::Window {
  explicit Window(CFrame& frame) : frame(frame) {}
  // Destroyed here, while the handlers of this class and the frame reference still exist, rather
  // than in the base's destructor.
  ~Window() override { Destroy(); }

  static long buttonsOf(unsigned flags, long button) {
    return button | ((flags & platform::ui::MK_SHIFT) ? kShift : 0L) |
           ((flags & platform::ui::MK_CONTROL) ? kControl : 0L);
  }
  static CPoint at(platform::ui::Point p) { return CPoint(p.x, p.y); }

  void OnPaint(platform::ui::PaintEvent& e) override {
    frame.paint(e.dc, CRect(e.area.left, e.area.top, e.area.right, e.area.bottom));
  }
  void OnLButtonDown(unsigned flags, platform::ui::Point p) override {
    // With the mouse captured, moves and the release still arrive when a drag leaves the window.
    SetCapture();
    last = at(p);
    frame.mouseDown(last, buttonsOf(flags, kLButton));
  }
  void OnRButtonDown(unsigned flags, platform::ui::Point p) override {
    frame.mouseDown(at(p), buttonsOf(flags, kRButton));
  }
  void OnMouseMove(unsigned flags, platform::ui::Point p) override {
    last = at(p);
    // The left button is reported only while it is held, so a view can tell a drag from a plain
    // move.
    frame.mouseMoved(last, buttonsOf(flags, (flags & platform::ui::MK_LBUTTON) ? kLButton : 0L));
  }
  void OnLButtonUp(unsigned flags, platform::ui::Point p) override {
    last = at(p);
    // The frame forgets the pressed view before the capture is released, so a capture change that
    // follows finds none and the view is not released twice.
    frame.mouseUp(last, buttonsOf(flags, kLButton));
    ReleaseCapture();
  }
  // The press ended without a release reaching the window (another window
  // took the mouse): the view that took it is released where the mouse
  // was last seen, so that no button stays held.
  void OnCaptureChanged() override { frame.mouseUp(last, 0); }
  void OnRButtonUp(unsigned flags, platform::ui::Point p) override { frame.mouseUp(at(p), buttonsOf(flags, kRButton)); }
  void OnMouseWheel(unsigned flags, int delta, platform::ui::Point screen) override {
    // Wheel positions come in screen coordinates, unlike the other mouse messages.
    platform::ui::Point p = ScreenToClient(screen);
    // Converted to float before dividing, so half a notch arrives as 0.5 and not as 0.
    frame.wheel(at(p), static_cast<float>(delta) / platform::ui::WHEEL_DELTA, buttonsOf(flags, 0));
  }

  // Typed characters go to the editor as the host's key calls would:
  // letters in lower case, Shift, Ctrl and Alt as modifier bits.
  void OnChar(unsigned ch, unsigned, unsigned) override {
    AEffGUIEditor* editor = frame.getEditor();
    if (editor == nullptr || GetContext() == nullptr) return;
    platform::ui::Context& c = *GetContext();
    VstKeyCode key{};
    // Only ASCII goes through tolower; higher codes are passed on unchanged.
    key.character = static_cast<VstInt32>(ch < 128 ? std::tolower(static_cast<int>(ch)) : ch);
    key.modifier = static_cast<unsigned char>((c.IsKeyDown(platform::ui::VK_SHIFT) ? MODIFIER_SHIFT : 0) |
                                              (c.IsKeyDown(platform::ui::VK_CONTROL) ? MODIFIER_CONTROL : 0) |
                                              (c.IsKeyDown(platform::ui::VK_MENU) ? MODIFIER_ALTERNATE : 0));
    editor->onKeyDown(key);
  }

  CFrame& frame;
  // Where the left button or a move was last seen; OnCaptureChanged has no position of its own and
  // uses this one.
  CPoint last;
};

CFrame::CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor)
    : CViewContainer(size, nullptr), editor_(editor) {
  pinDrawingLibraries();
  // The frame is its own frame: addView hands this pointer to the children, and frame lookups end
  // here.
  frame_ = this;
  if (systemWindow != nullptr)
    context_ = platform::ui::Context::CreateX11(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(systemWindow)));
  // Also reached when a system window was given but no X11 context came back, so a context is in
  // place before the window is created.
  if (!context_) context_ = platform::ui::Context::CreateHeadless();
  window_ = std::make_unique<Window>(*this);
  window_->SetBackgroundColor(0);
  window_->Create(*context_, nullptr,
                  platform::ui::Rect::FromSize(0, 0, static_cast<int>(size.width()), static_cast<int>(size.height())));
  static std::once_flag hooked;
  // The hooks are static and shared by all editors, so the first frame in the process installs
  // them for good.
  std::call_once(hooked, [] {
    AEffGUIEditor::setFrameIdle(&idleFrame);
    AEffGUIEditor::setFrameTestRequest(&frameTestRequest);
  });
  // Registered last, so other threads find the frame only once its window exists. The newest frame
  // becomes the active one.
  const std::lock_guard<std::mutex> lock(framesLock());
  liveFrames().push_back(this);
  activeFrame() = this;
}

CFrame::~CFrame() {
  // The children go while the frame and its window are still whole, because their removal calls
  // back into the frame.
  removeAll(true);
  setBackground(nullptr);
  frame_ = nullptr;  // the bases' destructors must not call back into this frame
  // The window was created on the context, so it must go first.
  window_.reset();
  context_.reset();
  const std::lock_guard<std::mutex> lock(framesLock());
  auto& frames = liveFrames();
  frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
  // The active role passes to the newest frame still open, or to none.
  if (activeFrame() == this) activeFrame() = frames.empty() ? nullptr : frames.back();
}

CFrame* CFrame::getActiveFrame() {
  const std::lock_guard<std::mutex> lock(framesLock());
  return activeFrame();
}

bool CFrame::isOpen() const { return window_ && window_->IsCreated(); }

platform::ui::Context* CFrame::getContext() const { return context_.get(); }

// Invalidates what changed and paints it at once: PaintPending leads back to paint through the
// window's OnPaint. Without a dirty view no area is added.
void CFrame::update() {
  if (!isOpen()) return;
  std::vector<CRect> areas;
  collectDirty(areas);
  for (const CRect& r : areas)
    window_->InvalidateRect(
        {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom)});
  context_->PaintPending();
}

void CFrame::idle() {
  update();
  if (context_) context_->Pump();
}

bool CFrame::savePng(const std::string& path) {
  // Pictures can be saved only from a headless context; with a real window this returns false.
  if (!isOpen() || context_->Headless() == nullptr) return false;
  update();
  return context_->Headless()->SavePng(*context_, path);
}

void CFrame::paint(CDC& dc, const CRect& area) {
  CDrawContext context(dc, CPoint());
  // Views drawn here are clean; draw() of each view marks it so.
  RECT clip{static_cast<int32_t>(area.left), static_cast<int32_t>(area.top), static_cast<int32_t>(area.right),
            static_cast<int32_t>(area.bottom)};
  int saved = dc.SaveDC();
  dc.IntersectClipRect(clip);
  drawBackground(&context);
  for (CView* child : children_) {
    CRect r = child->getViewSize();
    // Strict comparisons: a view whose right edge is 50 is not drawn for an area starting at 50. A
    // container that overlaps draws all its children, and the clip cuts off the rest.
    if (r.right > area.left && r.left < area.right && r.bottom > area.top && r.top < area.bottom) child->draw(&context);
  }
  dc.RestoreDC(saved);
}

void CFrame::mouseDown(CPoint where, long buttons) {
  // A new press starts afresh, so a view left from an earlier one gets no more moves.
  mouseView_ = nullptr;
  // The deepest view under the mouse that takes the press.
  CViewContainer* container = this;
  CPoint local = where;
  // Walks down itself instead of calling the containers' onMouseDown, because it needs to know
  // which view took the press. Each round goes one level deeper: a press at (30, 40) becomes (20,
  // 20) inside a container at (10, 20).
  for (;;) {
    CView* view = container->viewAt(local);
    if (view == nullptr) return;
    if (auto* inner = dynamic_cast<CViewContainer*>(view)) {
      local = CPoint(local.h - inner->getViewSize().left, local.v - inner->getViewSize().top);
      container = inner;
      continue;
    }
    // The handler may remove the view, even drop its last reference; holding one keeps it valid
    // for the getFrame check, which stops a view that has left this frame from being remembered.
    view->remember();
    if (view->onMouseDown(local, buttons) && view->getFrame() == this) mouseView_ = view;
    view->forget();
    return;
  }
}

// Converts a window position to the parent's coordinates, the same ones mouseDown passes, so a
// drag sees consistent positions from press to release.
static CPoint toParentOf(const CView* view, CPoint where) {
  CRect r = view->getParentView() != nullptr ? view->getParentView()->getFrameRect() : CRect();
  return CPoint(where.h - r.left, where.v - r.top);
}

void CFrame::mouseMoved(CPoint where, long buttons) {
  // Moves go only to the view that took the press, wherever the mouse is now; without such a view
  // they are dropped.
  if (mouseView_ == nullptr) return;
  CPoint local = toParentOf(mouseView_, where);
  mouseView_->onMouseMoved(local, buttons);
}

void CFrame::mouseUp(CPoint where, long buttons) {
  if (mouseView_ == nullptr) return;
  CView* view = mouseView_;
  // Cleared before the call, so a second release arriving from within the handler does nothing.
  mouseView_ = nullptr;
  CPoint local = toParentOf(view, where);
  view->remember();
  view->onMouseUp(local, buttons);
  view->forget();
}

// The views are offered the wheel first; the editor gets it when none of them used it, and then
// without position or buttons.
void CFrame::wheel(CPoint where, float distance, long buttons) {
  if (onWheel(where, distance, buttons)) return;
  if (editor_ != nullptr) editor_->onWheel(distance);
}

// Called when a view is removed or destroyed; for a view other than the pressed one it changes
// nothing.
void CFrame::forgetMouseView(const CView* view) {
  if (mouseView_ == view) mouseView_ = nullptr;
}

}  // namespace vstgui
