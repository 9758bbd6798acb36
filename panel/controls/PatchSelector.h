// The panel's part of the program selectors of modules with programs
// (CUG_with_patches):
//
//   - the selector in the module's frame: "%3d %s" (the program number
//     counted from 1 and its name) in the skin's "tty" style, an "EDIT"
//     label that opens the program list, and a small green triangle that
//     pops up the menu of program names ("1:name", "2:name", ...; entry i
//     sends command 34927 + i to the module, which selects program i);
//   - the program-selector decoration (CPatchSelDecorator) around the panel
//     view of a container holding a "Patch Select" module.
//
// GUI thread only.
#pragma once

class CDC;
class CUG_with_patches;
class CVisualOb;

namespace tw {
struct PatchSelectorHooks;
}

namespace tw::panel {

// Paints the selector of module into its area.
void PaintPatchSelector(CUG_with_patches* module, CVisualOb* area, CDC& dc);
// The menu of program names at the selector's triangle.
void ShowProgramMenu(CUG_with_patches* module, CVisualOb* area);
// A decoration for module around view (row 1, column 0; tab index 0).
CVisualOb* AddPatchSelector(CUG_with_patches* module, CVisualOb* view);
// The three, for the panel's services (PanelFactories.h).
tw::PatchSelectorHooks ProgramSelectorHooks();

}  // namespace tw::panel
