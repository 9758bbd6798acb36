// The widget factory: a skinned control module of the panel builds its
// on-screen widget by the widget type number of its class.
//
//   1  CMyButton: an empty caption, the rectangle (0, 0, 2, 2), no parameter
//   2  CMyBmpCtrlTinted
//   3  MyBmpCtrl_Joystick
//   4  CMyTextLabel2
//   5  CMyListEntry
//
// Other numbers give null. The caller owns the new widget: it adds it to
// its panel object, binds the widget's features to the module's pins and
// deletes it with the panel object.
//
// GUI thread only.
#pragma once

class CVisualOb;

CVisualOb* CreateControlWidget(int type);
