// What a container puts into a view of it (the container's OpenPanel):
// a contents view (CMyView) holding each module's visual object for the
// view's kind, wrapped in a scrolling frame at the container's stored scroll
// position unless the view carries VOF_NO_SCROLLING_FRAME; on a panel of
// a container holding a "Patch Select" module the program selector strip
// goes above it (CUG_with_patches::AddPatchSelector).
//
// The document layer cannot make visual objects; the panel's services
// (PanelFactories.h) give it this builder.
//
// GUI thread only.
#pragma once

class CContainer;
class CVisualOb;

void BuildContainerPanel(CContainer* container, CVisualOb* view);
