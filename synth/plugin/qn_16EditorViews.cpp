/*
 * Builds the editor's controls and its full-window views on the kit's reference counting. A view
 * is made lazily by open and dropped by close; each destructor calls close again, and the pointers
 * nulled by the first close make the second one do nothing. The about view lets the base class
 * make the container before adding its controls, and on closing gives up its own references before
 * the container's.
 */
#include "synth/plugin/qn_16EditorViews.h"

#include <cstdio>
#include <cstring>

#include "platform/vst2/AudioEffectX.h"
#include "synth/plugin/qn_16Editor.h"

using namespace vstgui;

CLed::CLed(const CRect& size, CBitmap* lit, CBitmap* dark) : CVuMeter(size, lit, dark, 1, kVertical)
{
    setValue(0.0f);
}

CLed::~CLed() = default;

CLabel::CLabel(const CRect& size, const char* text, CBitmap* background, long style)
    : CParamDisplay(size, background, style)
{
    // Null text leaves the zeroed buffer, so the label shows nothing.
    if (text)
        std::snprintf(text_, sizeof text_, "%s", text);
    // The callback is static, so the label itself travels as its context pointer.
    setStringConvert(&CLabel::CLabelStringConvert, this);
}

CLabel::~CLabel() = default;

void CLabel::CLabelStringConvert(float, char* out, void* label)
{
    // The kit gives kMaxText bytes: a longer text is shown cut.
    const char* text = static_cast<CLabel*>(label)->text_;
    const size_t n = strnlen(text, CParamDisplay::kMaxText - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

DialogView::~DialogView()
{
    // The qualified name picks this class's close: by now any derived part is already destroyed
    // and has closed itself.
    DialogView::close();
}

bool DialogView::open()
{
    if (view_)
        return true;
    CBitmap* bitmap = new CBitmap(bitmapId_);
    CRect size(0, 0, bitmap->getWidth(), bitmap->getHeight());
    // With no usable bitmap the size just read is replaced by the whole editor window.
    if (!bitmap->isLoaded())
        size = CRect(0, 0, qn_16Editor::kWidth, qn_16Editor::kHeight);
    view_ = new CViewContainer(size, editor_ ? editor_->getFrame() : nullptr, bitmap);
    bitmap->forget();
    return true;
}

void DialogView::close()
{
    if (view_)
        view_->forget();
    view_ = nullptr;
}

DialogViewAbout::~DialogViewAbout()
{
    DialogViewAbout::close();
}

bool DialogViewAbout::open()
{
    if (!DialogView::open())
        return false;
    // The button doubles as the mark that both controls exist, which is why close nulls it.
    if (closeButton_)
        return true; // built already
    CBitmap* face = new CBitmap(10004);
    // The bitmap stacks two button states, so the button takes half its height: a 40-pixel bitmap
    // gives a 20-pixel button.
    closeButton_ = new CKickButton(CRect(487, 241, 487 + face->getWidth(), 241 + face->getHeight() / 2),
                                   editor_, kCloseTag, face->getHeight() / 2, face);
    closeButton_->setTransparency(true);
    closeButton_->remember(); // one reference for this object, one for the view
    view_->addView(closeButton_);
    face->forget();

    // Used when there is no editor or its effect is not an AudioEffectX; 2400 prints as 2.4, from
    // 2400 / 1000 and 400 / 100.
    VstInt32 v = 2400;
    if (editor_)
        if (auto* fx = dynamic_cast<AudioEffectX*>(editor_->getEffect()))
            v = fx->getVstVersion();
    char text[CLabel::kTextSize];
    std::snprintf(text, sizeof text, "Version %d.%d.%d (VST %d.%d/VSTGUI %d.%d)", 4, 0, 4, v / 1000,
                  (v % 1000) / 100, 3, 0);
    versionLabel_ = new CLabel(CRect(13, 36, 233, 51), text, nullptr, 0);
    versionLabel_->setDirty();
    versionLabel_->setFont(kNormalFontSmall);
    versionLabel_->setFontColor(kWhiteCColor);
    versionLabel_->setFrameColor(kBlackCColor);
    versionLabel_->setHoriAlign(kLeftText);
    versionLabel_->setTransparency(true);
    versionLabel_->remember();
    view_->addView(versionLabel_);
    return true;
}

void DialogViewAbout::close()
{
    if (closeButton_)
        closeButton_->forget();
    if (versionLabel_)
        versionLabel_->forget();
    closeButton_ = nullptr;
    versionLabel_ = nullptr;
    DialogView::close();
}

void DialogViewAbout::valueChanged(CDrawContext*, CControl* control)
{
    if (!control)
        return;
    // Only the pressed value counts, so the button's return to 0 does not ask for the panel again.
    if (control->getTag() == kCloseTag && control->getValue() >= 0.5f && editor_)
        editor_->viewRequestSet(-1);
    control->setDirty();
}
