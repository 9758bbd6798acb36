/*
 * Builds the panel for a hosted plug-in: the plug-in's own editor if it has one, otherwise a
 * painted table of its parameters. OpenVstPanel makes the client, puts it in a scrolling frame,
 * adds the program selector and gives the result to the view. The editor client creates its native
 * window first and then lets the plug-in draw inside it, and it closes the two in reverse order.
 */
#include "modules/hosting/VstPluginClient.h"

#include "modules/hosting/Ctl_VST_Plugin.h"
#include "modules/hosting/parameter_vst.h"
#include "panel/controls/PatchSelector.h"
#include "panel/views/ScrollDecorator.h"
#include "panel/skins/SkinInfo.h"
#include "platform/gfx/CDC.h"

namespace {

constexpr COLORREF kText = 0x000000;
constexpr COLORREF kBackground = 0xE0E0E0;
constexpr COLORREF kHeader = 0xC0C0C0;

}  // namespace

// --- the parameter table ---------------------------------------------------------------------

std::vector<std::array<CString, 3>> CControlClient_vst1::GetRows() {
  std::vector<std::array<CString, 3>> rows = {{"Name", "Value", "Units"}};
  // The loop stops before the last two indices, so those two entries must stay at the end: a count
  // of 12 shows 0 to 9. A count of 2 or less leaves only the heading row.
  const int n = m_module->GetVstParameterCount() - 2;  // without "Program Name" and "Program"
  for (int i = 0; i < n; ++i)
    if (parameter_vst* p = m_module->GetVstParameter(i))
      rows.push_back({p->GetName(), p->GetDisplayText(), p->GetUnits()});
  return rows;
}

CVisualOb::Point CControlClient_vst1::GetPreferredSize() {
  // The row count includes the heading, so ten parameters need eleven row heights.
  return {kColumnWidth[0] + kColumnWidth[1] + kColumnWidth[2], kRowHeight * static_cast<int>(GetRows().size())};
}

void CControlClient_vst1::PaintSelf(CDC& dc) {
  const int saved = dc.SaveDC();
  if (std::shared_ptr<CFont> font = SkinInfo::DefaultStyle().GetFont()) dc.SelectObject(font.get());
  dc.SetTextColor(kText);
  dc.SetBkMode(OPAQUE);
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  const std::vector<std::array<CString, 3>> rows = GetRows();
  for (size_t r = 0; r < rows.size(); ++r) {
    dc.SetBkColor(r == 0 ? kHeader : kBackground);
    int x = 0;
    const int y = static_cast<int>(r) * kRowHeight;
    for (size_t c = 0; c < 3; ++c) {
      // Each cell is one pixel smaller than its column and row, which leaves a thin unpainted line
      // between cells. The opaque flag fills the cell, and clipping keeps long text out of the
      // next column.
      const CRect cell(x, y, x + kColumnWidth[c] - 1, y + kRowHeight - 1);
      dc.ExtTextOut(x + 2, y + 1, ETO_CLIPPED | ETO_OPAQUE, &cell, rows[r][c].str());
      x += kColumnWidth[c];
    }
  }
  dc.RestoreDC(saved);
}

// --- the plug-in's own editor ----------------------------------------------------------------

CControlClient_vst2::~CControlClient_vst2() {
  // Needed only when the client is destroyed without Close, which clears the flag.
  if (m_editorOpened) m_module->Wrapper().CloseEditor();
}

void CControlClient_vst2::Open() {
  // The size is taken from the plug-in and set before the window is created; the top left corner
  // stays where it was.
  const Point size = GetPreferredSize();
  const Rect r = GetRect();
  CVisualOb::SetRect({r.left, r.top, r.left + size.x, r.top + size.y});
  CHostWnd::Open();
  platform::ui::Window* w = GetWnd();
  const unsigned long handle = w ? w->NativeHandle() : 0;
  // The plug-in makes its own child window inside this one.
  m_module->Wrapper().OpenEditor(reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
  m_editorOpened = true;
}

void CControlClient_vst2::Close() {
  // The plug-in's child window goes before the parent window it lives in.
  if (m_editorOpened) m_module->Wrapper().CloseEditor();
  m_editorOpened = false;
  CHostWnd::Close();
}

CVisualOb::Point CControlClient_vst2::GetPreferredSize() {
  int left = 0, top = 0, right = 0, bottom = 0;
  m_module->Wrapper().GetEditorRect(left, top, right, bottom);
  return {right - left, bottom - top};
}

namespace tw::panel {

void OpenVstPanel(Ctl_VST_Plugin* module, CVisualOb* view) {
  if (!view) return;
  CVisualOb* client = nullptr;
  if (module->Wrapper().HasEditor())
    client = new CControlClient_vst2(module);
  else
    client = new CControlClient_vst1(module);
  auto* frame = new ScrollDecorator;
  frame->SetScrollMode(3);
  // The client gets its full preferred size, which for the editor is asked of the plug-in before
  // its window is open.
  const CVisualOb::Point size = client->GetPreferredSize();
  client->SetRect({0, 0, size.x, size.y});
  frame->AddOwnedChild(client, true);
  // The qualified name calls CVisualOb's own SetRect even if ScrollDecorator overrides it.
  frame->CVisualOb::SetRect({0, 0, size.x, size.y});
  // The program selector strip goes above the scrolling frame.
  CVisualOb* panel = AddPatchSelector(module, frame);
  // Asked only now, when the frame inside the panel already has its size.
  const CVisualOb::Point whole = panel->GetPreferredSize();
  panel->SetRect({0, 0, whole.x, whole.y});
  view->AddOwnedChild(panel, true);
}

}  // namespace tw::panel
