/*
 * Looks up a widget's font style in its object's skin, falling back to the default style without a
 * skin, and sets or measures text with it.
 */
#include "panel/controls/CStdControlOb.h"

#include "panel/skins/SkinFontInfo.h"
#include "panel/skins/SkinInfo.h"

const SkinFontInfo& WidgetStyle(CVisualOb& ob, const CString& styleName) {
  SkinInfo* skin = ob.GetSkin();
  return skin ? *skin->GetFontInfo(styleName) : SkinInfo::DefaultStyle();
}

void ApplyWidgetFont(CVisualOb& ob, platform::ui::Control& control, const CString& styleName) {
  control.SetFont(WidgetStyle(ob, styleName).GetFont());
}

CVisualOb::Point WidgetCharSize(CVisualOb& ob, const CString& styleName) {
  int32_t w = 0, h = 0;
  WidgetStyle(ob, styleName).GetCharSize(w, h);
  return {w, h};
}

CVisualOb::Point WidgetTextExtent(CVisualOb& ob, const CString& styleName, const CString& text) {
  // Held in a local so the font outlives the measuring call, which gets a raw pointer.
  std::shared_ptr<CFont> font = WidgetStyle(ob, styleName).GetFont();
  platform::ui::Size s = platform::ui::MeasureText(font.get(), text.str());
  return {s.cx, s.cy};
}
