// The small views of qn-0's editor: the MIDI activity light (CLed), a fixed
// text (CLabel), and the two full-window views shown instead of the panel
// (DialogView for the inactive view, DialogViewAbout for the about view).
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/vstgui/Controls.h"

class qn_16Editor;

// A one-segment meter used as a light: value 1 lit, 0 dark. The editor
// lights it on MIDI input and puts it out at the first idle more than
// `timeout` milliseconds later.
class CLed : public vstgui::CVuMeter
{
  public:
    CLed(const vstgui::CRect& size, vstgui::CBitmap* lit, vstgui::CBitmap* dark);
    ~CLed() override;

    int32_t timeout = 300;
    uint32_t lightTime = 0;
    bool lit = false;
};

// A display that shows its own fixed text whatever its value.
class CLabel : public vstgui::CParamDisplay
{
  public:
    static constexpr int kTextSize = 259;
    CLabel(const vstgui::CRect& size, const char* text, vstgui::CBitmap* background = nullptr,
           long style = 0);
    ~CLabel() override;

    const char* textGet() const { return text_; }

  private:
    static void CLabelStringConvert(float value, char* out, void* label);
    char text_[kTextSize] = {};
};

// A full-window view over a background bitmap. The object owns one
// reference to its view from open to close; the editor attaches and removes
// the view (the frame then holds a reference of its own).
class DialogView
{
  public:
    DialogView(qn_16Editor* editor, long bitmapId) : editor_(editor), bitmapId_(bitmapId) {}
    virtual ~DialogView();
    DialogView(const DialogView&) = delete;
    DialogView& operator=(const DialogView&) = delete;

    // Builds the view when there is none; false when it cannot be made.
    virtual bool open();
    // Releases the view (the editor has taken it out of the frame).
    virtual void close();
    virtual void idle() {}
    virtual void valueChanged(vstgui::CDrawContext*, vstgui::CControl*) {}

    vstgui::CViewContainer* viewGet() const { return view_; }

  protected:
    vstgui::CViewContainer* view_ = nullptr;
    qn_16Editor* editor_;
    long bitmapId_;
};

// The about view: the version text and a close button (tag 104) that
// returns to the panel.
class DialogViewAbout : public DialogView
{
  public:
    static constexpr long kCloseTag = 104;
    DialogViewAbout(qn_16Editor* editor, long bitmapId) : DialogView(editor, bitmapId) {}
    ~DialogViewAbout() override;

    bool open() override;
    void close() override;
    void valueChanged(vstgui::CDrawContext* context, vstgui::CControl* control) override;

    CLabel* versionLabelGet() const { return versionLabel_; }

  private:
    vstgui::CKickButton* closeButton_ = nullptr;
    CLabel* versionLabel_ = nullptr;
};
