// Brushes, pens and icons shared by every window and gadget of tweakdock. Made once by the
// application (again by a second one) and never deleted.
#pragma once

#include <windows.h>

extern HBRUSH brushTeal;
extern HBRUSH brushGreen;
extern HBRUSH brushPink;
extern HBRUSH brushPaleBlue;
extern HBRUSH brushGrey;  // background of tree views and gadgets

extern HPEN penHighlight;
extern HPEN penShadow;
extern HPEN penBlack;

extern HICON iconDropDown;     // 16 x 16
extern HICON iconExpanded;     // 32 x 16
extern HICON iconCollapsed;    // 32 x 16
extern HICON iconNoChildren;   // 32 x 16
extern HICON iconPanelOpen;    // 16 x 16
extern HICON iconPanelClosed;  // 16 x 16
extern HICON iconPlain;        // 16 x 16
extern HICON iconKnob;         // 16 x 16
extern HICON iconTick;         // 16 x 16

// Resource ids of the icons in this plug-in.
enum IconId {
  kIconExpanded = 103,
  kIconCollapsed = 104,
  kIconPanelOpen = 105,
  kIconPanelClosed = 106,
  kIconPlain = 107,
  kIconKnob = 108,
  kIconTick = 109,
  kIconNoChildren = 110,
  kIconDropDown = 115,
};

void createSharedResources();
