// CUGWndTitle: the title bar of a module's frame.
//
// A text label that follows its module: the title (NC_TITLE), the
// disabled state (NC_DISABLED: label flag 0x2 and the "disabled" icon),
// the hidden-spare state (NC_SPARE_FLAG: label flag 0x20 and its icon) and,
// in the structure view only, the selection (caption colours). On the
// panel the title keeps the colours its creator gave it.
//
// Icons are small (16 x 16) pictures drawn at the right edge of the
// parent: 139 for a disabled module, else 141 with flag 0x20, else the
// icon id given by the creator (133 marks a container); other ids are not
// drawn.
//
// GUI thread only.
#pragma once

#include "panel/widgets/CMyTextLabel.h"

class CUGWndTitle : public CMyTextLabel {
public:
  static constexpr int kSmallIcon = 16;
  enum : int32_t { kIconContainer = 133, kIconDisabled = 139, kIconSpareHidden = 141 };

  explicit CUGWndTitle(CUG* module);
  // Leaves the module's listeners.
  ~CUGWndTitle() override;

  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void Open() override;
  // The label size, at least 6 wide, plus an icon's width when one shows.
  Point GetPreferredSize() override;
  void PaintSelf(CDC& dc) override;

  void SetIconId(int32_t id) { iconId_ = id; }
  int32_t GetIconId() const { return iconId_; }
  CUG* GetModule() const { return module_; }
  // The icon shown now (0: none).
  int32_t ShownIcon() const;

  // Draws one of the title-bar icons with its top-left corner at (x, y);
  // false for an id that has no picture.
  static bool DrawSmallIcon(CDC& dc, int32_t id, int x, int y);

private:
  void ShowSelection();

  CUG* module_;
  int32_t iconId_ = 0;
};
