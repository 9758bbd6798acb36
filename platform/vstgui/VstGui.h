// The second GUI kit: a frame of views over the windowing layer, for
// editors built from bitmaps (film-strip knobs, kick buttons, option menus,
// a meter, text displays).
//
// Everything lives in namespace vstgui; an editor's source file says
// `using namespace vstgui;`. This header includes no drawing header of
// platform/gfx, whose classes share some names (CBitmap, CRect, CPoint) at
// global scope.
//
// Ownership is by reference count (CReferenceCounter): a new object holds
// one reference; `forget` drops one and deletes at zero. A container takes
// over the reference of a view it is given (addView) and drops it when the
// view is removed with forget (removeView(view, true)) or when the container
// goes. Controls keep their own reference to their bitmaps, so the creator
// may forget a bitmap right after handing it over.
//
// Coordinates: a view's size is in its container's coordinates; the frame's
// origin is the window's top-left corner.
//
// Drawing happens in the frame's idle work: views marked dirty (or controls
// whose value changed since they were drawn) are redrawn at the next idle.
// Input comes from the windowing layer's top window: the view under the
// mouse gets the press, the moves and the release; the wheel goes to the
// view under the mouse, or to the editor's onWheel when no view takes it;
// typed characters go to the editor's onKeyDown (letters in lower case,
// modifier keys as VstKeyCode bits).
//
// GUI thread only: nothing here may be called from the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst2/AEffect.h"
#include "platform/win/EmbeddedFiles.h"

class AEffGUIEditor;
class AudioEffect;
class CDC;
namespace platform::ui {
class Context;
}

namespace vstgui {

struct CPoint {
  CPoint() = default;
  CPoint(long h, long v) : h(h), v(v) {}
  long h = 0;
  long v = 0;
};

struct CRect {
  CRect() = default;
  CRect(long left, long top, long right, long bottom) : left(left), top(top), right(right), bottom(bottom) {}
  long width() const { return right - left; }
  long height() const { return bottom - top; }
  CRect& offset(long x, long y) {
    left += x, right += x, top += y, bottom += y;
    return *this;
  }
  bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  long left = 0, top = 0, right = 0, bottom = 0;
};

struct CColor {
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};
extern const CColor kTransparentCColor, kBlackCColor, kWhiteCColor, kGreyCColor, kRedCColor, kGreenCColor, kBlueCColor;

// Fonts by number: character heights in pixels of a Helvetica-like face
// (resolved through fontconfig).
enum CFont {
  kSystemFont = 0,       // 12, bold
  kNormalFontVeryBig,    // 18
  kNormalFontBig,        // 14
  kNormalFont,           // 12
  kNormalFontSmall,      // 10
  kNormalFontSmaller,    // 9
  kNormalFontVerySmall,  // 9
  kSymbolFont,           // 12
  kNumStandardFonts
};

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

// Mouse buttons and modifiers of a press.
enum : long { kLButton = 1, kMButton = 2, kRButton = 4, kShift = 8, kControl = 16, kAlt = 32 };

// Styles of CParamDisplay (and COptionMenu).
enum : long { kNoTextStyle = 1 << 2, kNoDrawStyle = 1 << 3 };
// COptionMenu: the current entry carries a check mark; with
// kMultipleCheckStyle each entry has its own (checkEntry).
enum : long { kCheckStyle = 1 << 10, kMultipleCheckStyle = kCheckStyle | 1 };
// CVuMeter orientation.
enum : long { kHorizontal = 1, kVertical = 2 };

class CReferenceCounter {
public:
  CReferenceCounter() = default;
  virtual ~CReferenceCounter() = default;
  CReferenceCounter(const CReferenceCounter&) = delete;
  CReferenceCounter& operator=(const CReferenceCounter&) = delete;
  void remember() { ++refs_; }
  void forget() {
    if (--refs_ <= 0) delete this;
  }
  long getNbReference() const { return refs_; }

private:
  long refs_ = 1;
};

// What views draw into: a device context of the window being painted, with
// the origin of the container being drawn.
class CDrawContext {
public:
  CDrawContext(CDC& dc, CPoint origin) : dc_(dc), origin_(origin) {}
  CDC& dc() { return dc_; }
  // Container origin in window coordinates; view sizes are relative to it.
  CPoint getOffset() const { return origin_; }
  void setOffset(CPoint origin) { origin_ = origin; }

  void setFont(CFont font);
  void setFontColor(CColor colour) { fontColour_ = colour; }
  void fillRect(const CRect& rect, CColor colour);
  void frameRect(const CRect& rect, CColor colour);
  void drawString(const char* text, const CRect& rect, CHoriTxtAlign align);

private:
  CDC& dc_;
  CPoint origin_;
  CFont font_ = kNormalFont;
  CColor fontColour_ = kWhiteCColor;
};

// A bitmap by resource id: the PNG "bmp%05d.png" in the resource folder.
// The folder is, unless set, the folder beside the shared object holding
// this code named after it without ".so" (for /x/qn-0.so: /x/qn-0). An
// image the folder does not have (or cannot give) comes from the images
// built into the library (setBuiltinImages), so a plug-in copied alone
// into a folder still draws its panel. An image found nowhere gives a
// bitmap of size 0 that draws nothing.
class CBitmap : public CReferenceCounter {
public:
  explicit CBitmap(long resourceId);
  ~CBitmap() override;

  long getResourceId() const { return id_; }
  long getWidth() const { return width_; }
  long getHeight() const { return height_; }
  bool isLoaded() const { return width_ > 0; }
  // Draws the part of the image at offset into rect (window-relative to
  // the context's origin), clipped to the image.
  void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());

  // Overrides the resource folder (tests, hosts that keep images elsewhere);
  // empty restores the default.
  static void setResourceFolder(const std::string& folder);
  static std::string getResourceFolder();
  // The images built into the library, by file name; null for none. The
  // table must outlive every bitmap made after.
  static void setBuiltinImages(const std::vector<platform::EmbeddedFile>* images);

private:
  struct Pixels;
  long id_;
  long width_ = 0;
  long height_ = 0;
  std::unique_ptr<Pixels> pixels_;
};

class CFrame;
class CViewContainer;

class CView : public CReferenceCounter {
public:
  explicit CView(const CRect& size) : size_(size) {}
  ~CView() override;

  virtual void draw(CDrawContext* context);
  // Mouse, in the coordinates of the view's container. onMouseDown returns
  // true to receive the moves and the release.
  virtual bool onMouseDown(CPoint& where, long buttons);
  virtual void onMouseMoved(CPoint& where, long buttons);
  virtual void onMouseUp(CPoint& where, long buttons);
  // distance: wheel notches, positive away from the user. True when used.
  virtual bool onWheel(const CPoint& where, float distance, long buttons);

  virtual void setDirty(bool dirty = true) { dirty_ = dirty; }
  virtual bool isDirty() const { return dirty_; }
  void setTransparency(bool transparent) { transparent_ = transparent; }
  bool getTransparency() const { return transparent_; }
  void setMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
  bool getMouseEnabled() const { return mouseEnabled_; }

  const CRect& getViewSize() const { return size_; }
  void getViewSize(CRect& rect) const { rect = size_; }
  virtual void setViewSize(const CRect& rect);
  long getWidth() const { return size_.width(); }
  long getHeight() const { return size_.height(); }

  CFrame* getFrame() const { return frame_; }
  CViewContainer* getParentView() const { return parent_; }
  // The view's rectangle in window coordinates.
  CRect getFrameRect() const;

  // Attached to a container (that is part of frame, or null while not).
  virtual void attached(CViewContainer* parent, CFrame* frame);
  virtual void removed();

protected:
  CRect size_;
  bool dirty_ = true;
  bool transparent_ = false;
  bool mouseEnabled_ = true;
  CFrame* frame_ = nullptr;
  CViewContainer* parent_ = nullptr;
};

class CViewContainer : public CView {
public:
  // frame: the frame the container will live in (may be null; the
  // container belongs to it only once attached); background may be null.
  CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
  ~CViewContainer() override;

  void setBackground(CBitmap* background);
  CBitmap* getBackground() const { return background_; }
  void setBackgroundColor(CColor colour) { backColour_ = colour; }

  // Takes over the caller's reference; the view is drawn over the earlier
  // ones. False when the view is null or already in a container.
  virtual bool addView(CView* view);
  // withForget drops the container's reference; otherwise the caller takes
  // it back. False when the view is not a child.
  virtual bool removeView(CView* view, bool withForget = true);
  virtual bool removeAll(bool withForget = true);
  bool isChild(const CView* view) const;
  long getNbViews() const { return static_cast<long>(children_.size()); }
  CView* getView(long index) const;

  void draw(CDrawContext* context) override;
  bool onMouseDown(CPoint& where, long buttons) override;
  bool onWheel(const CPoint& where, float distance, long buttons) override;
  bool isDirty() const override;
  void setDirty(bool dirty = true) override;

  void attached(CViewContainer* parent, CFrame* frame) override;
  void removed() override;

  // The front-most child under a point of this container's coordinates.
  CView* viewAt(const CPoint& where) const;
  // Calls f for every dirty view (this one included) with its window
  // rectangle, depth first, and marks them clean.
  void collectDirty(std::vector<CRect>& areas);

protected:
  void drawBackground(CDrawContext* context);
  std::vector<CView*> children_;
  CBitmap* background_ = nullptr;
  CColor backColour_ = kBlackCColor;
};

// The editor's top view: owns the window (a child of the host's window, or
// a headless one when there is no parent or no display).
class CFrame : public CViewContainer {
public:
  CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor);
  ~CFrame() override;

  bool isOpen() const;
  AEffGUIEditor* getEditor() const { return editor_; }
  platform::ui::Context* getContext() const;
  // Redraws what is dirty and runs the window layer's idle work.
  void idle();
  // Paints every dirty view now (without the rest of the idle work).
  void update();
  // Paints what is dirty and writes the window as a PNG file; headless
  // frames only (false otherwise or when the file cannot be written).
  bool savePng(const std::string& path);
  // The most recently made frame that still exists (file selectors made
  // without a frame use its window), or null.
  static CFrame* getActiveFrame();

  // Mouse, from the window (window coordinates).
  void mouseDown(CPoint where, long buttons);
  void mouseMoved(CPoint where, long buttons);
  void mouseUp(CPoint where, long buttons);
  void wheel(CPoint where, float distance, long buttons);
  void paint(CDC& dc, const CRect& area);
  // A view being removed or deleted stops receiving the mouse.
  void forgetMouseView(const CView* view);

private:
  struct Window;
  AEffGUIEditor* editor_;
  std::unique_ptr<platform::ui::Context> context_;
  std::unique_ptr<Window> window_;
  CView* mouseView_ = nullptr;
};

}  // namespace vstgui
