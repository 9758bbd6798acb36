// CMyTextLabel: one line of text in a skin font style.
//
// The label is windowless and takes no mouse input of its own. It shows
// its text left aligned, centred (label flag 0x8) or right aligned (0x10)
// on its background colour, or on whatever lies behind it when it is
// transparent (0x1). Bound to a parameter (its ParamWatcher part) it shows
// the parameter's display text; listening to a document object it follows
// NC_TITLE. It is the base of the pin labels, the module title bars and
// the text buttons.
//
// A label whose text colour is still the default white when it opens
// takes the colour of its font style.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "panel/widgets/CPaintObject.h"
#include "platform/gfx/GdiTypes.h"
#include "project/ParamWatcher.h"

class SkinInfo;

class CMyTextLabel : public CPaintObject, public ParamWatcher {
public:
  // Label flags (apart from the visual-object flags).
  enum : uint32_t {
    LF_TRANSPARENT = 0x1,
    LF_ICON = 0x2,
    LF_CENTRED = 0x8,
    LF_RIGHT = 0x10,
    LF_ICON2 = 0x20,
  };
  static constexpr COLORREF kDefaultTextColour = 0xFFFFFF;
  static constexpr COLORREF kDefaultBackground = 0xFF0000;

  explicit CMyTextLabel(const CString& text = CString(), const Rect& rect = {}, bool transparent = false);
  ~CMyTextLabel() override;

  // Code 10 (NC_TITLE) takes the text passed with it.
  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void Open() override;
  // The extent of the text in the style's font (an empty text measures as
  // one blank).
  Point GetPreferredSize() override;
  void PaintSelf(CDC& dc) override;
  // The watched parameter's display text.
  void OnValueChanged() override;

  // Each setter repaints through the parent.
  void SetText(const CString& text);
  void SetTextColour(COLORREF colour);
  void SetBackgroundColour(COLORREF colour);
  void SetTransparent(bool on) { SetLabelFlag(LF_TRANSPARENT, on); }
  void SetCentred(bool on) { SetLabelFlag(LF_CENTRED, on); }
  void SetRightAligned(bool on) { SetLabelFlag(LF_RIGHT, on); }
  void SetIconFlag(bool on) { SetLabelFlag(LF_ICON, on); }
  // Only stores the name (used from the next paint on).
  void SetFontStyle(const CString& style) { fontStyle_ = style; }

  const CString& GetText() const { return text_; }
  COLORREF GetTextColour() const { return textColour_; }
  COLORREF GetBackgroundColour() const { return background_; }
  const CString& GetFontStyle() const { return fontStyle_; }
  uint32_t GetLabelFlags() const { return labelFlags_; }

  // The skin the label draws with: its tree's, else the default skin.
  SkinInfo* SkinForDrawing();
  // The extent of a text in a style of a skin.
  static CSize MeasureText(SkinInfo* skin, const CString& style, const CString& text);

protected:
  void SetLabelFlag(uint32_t flag, bool on);
  // The single-line paint of the label.
  void PaintLabel(CDC& dc);

  uint32_t labelFlags_ = 0;
  CString text_;
  COLORREF textColour_ = kDefaultTextColour;
  COLORREF background_ = kDefaultBackground;
  CString fontStyle_ = "control_label";
};
