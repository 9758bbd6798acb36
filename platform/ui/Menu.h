// Popup menus: a list of entries, each a command (id and text, optionally
// checked or greyed) or a separator. A menu is built by the caller and
// tracked with Window::TrackPopupMenu, which returns the chosen command id
// (0 when the menu was dismissed).
//
// Texts are the system's Windows-1252 texts; the back end converts them
// where it draws them.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

enum : unsigned {
  MF_STRING = 0x0000,
  MF_GRAYED = 0x0001,
  MF_CHECKED = 0x0008,
  MF_SEPARATOR = 0x0800,
};

// TrackPopupMenu flags.
enum : unsigned {
  TPM_LEFTBUTTON = 0x0000,
  TPM_RIGHTBUTTON = 0x0002,
  // Return the chosen id without sending it to the owner's OnCommand.
  TPM_RETURNCMD = 0x0100,
};

struct MenuItem {
  unsigned id = 0;
  std::string text;
  unsigned flags = MF_STRING;

  bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
  bool IsChecked() const { return (flags & MF_CHECKED) != 0; }
  bool IsGrayed() const { return (flags & MF_GRAYED) != 0; }
  // Separators and greyed entries cannot be chosen.
  bool IsSelectable() const { return !IsSeparator() && !IsGrayed(); }
};

class Menu {
public:
  void AppendMenu(unsigned flags, unsigned id = 0, std::string text = {});
  void AppendSeparator() { AppendMenu(MF_SEPARATOR); }
  // Sets or clears the check mark of the entry with that id; false when none has it.
  bool CheckMenuItem(unsigned id, bool checked);
  void Clear() { items_.clear(); }

  int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
  const std::vector<MenuItem>& Items() const { return items_; }
  // The entry with that id, or null.
  const MenuItem* FindItem(unsigned id) const;
  // True when an entry with that id can be chosen.
  bool HasSelectableItem(unsigned id) const;

private:
  std::vector<MenuItem> items_;
};

}  // namespace platform::ui
