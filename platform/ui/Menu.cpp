/*
 * Builds a menu's entry list and looks entries up by id, in a linear scan that skips separators.
 */
#include "platform/ui/Menu.h"

#include <utility>

namespace platform::ui {

void Menu::AppendMenu(unsigned flags, unsigned id, std::string text) {
  MenuItem item;
  item.flags = flags;
  // A separator keeps id 0 and no text, whatever the caller passed.
  if (!item.IsSeparator()) {
    item.id = id;
    item.text = std::move(text);
  }
  items_.push_back(std::move(item));
}

// With duplicate ids the first entry alone is changed, the one FindItem returns.
bool Menu::CheckMenuItem(unsigned id, bool checked) {
  for (MenuItem& item : items_) {
    if (!item.IsSeparator() && item.id == id) {
      item.flags = checked ? (item.flags | MF_CHECKED) : (item.flags & ~MF_CHECKED);
      return true;
    }
  }
  return false;
}

const MenuItem* Menu::FindItem(unsigned id) const {
  for (const MenuItem& item : items_) {
    if (!item.IsSeparator() && item.id == id) return &item;
  }
  return nullptr;
}

bool Menu::HasSelectableItem(unsigned id) const {
  const MenuItem* item = FindItem(id);
  return item != nullptr && item->IsSelectable();
}

}  // namespace platform::ui
