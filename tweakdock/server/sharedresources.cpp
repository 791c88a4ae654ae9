/*
 * Creates the brushes and pens and loads the icons that the painting code uses. The handles are
 * globals that stay null until createSharedResources has run, so it has to run before the first
 * paint. Each further call replaces them with new ones.
 */
#include "tweakdock/server/sharedresources.h"

#include "frame/module.h"

HBRUSH brushTeal = nullptr;
HBRUSH brushGreen = nullptr;
HBRUSH brushPink = nullptr;
HBRUSH brushPaleBlue = nullptr;
HBRUSH brushGrey = nullptr;

HPEN penHighlight = nullptr;
HPEN penShadow = nullptr;
HPEN penBlack = nullptr;

HICON iconDropDown = nullptr;
HICON iconExpanded = nullptr;
HICON iconCollapsed = nullptr;
HICON iconNoChildren = nullptr;
HICON iconPanelOpen = nullptr;
HICON iconPanelClosed = nullptr;
HICON iconPlain = nullptr;
HICON iconKnob = nullptr;
HICON iconTick = nullptr;

namespace {

// MAKEINTRESOURCE passes the numeric id through the name parameter, and moduleInstance decides
// which module's resources are searched.
HICON loadOwnIcon(int id) { return LoadIconA(moduleInstance, MAKEINTRESOURCE(id)); }

}  // namespace

void createSharedResources() {
  brushTeal = CreateSolidBrush(RGB(64, 192, 192));
  brushGreen = CreateSolidBrush(RGB(64, 192, 64));
  brushPink = CreateSolidBrush(RGB(255, 224, 224));
  brushPaleBlue = CreateSolidBrush(RGB(224, 224, 255));
  brushGrey = CreateSolidBrush(RGB(192, 192, 192));

  // The two edge pens take the system's button colours as they are at this call.
  penHighlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  penShadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  penBlack = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));

  iconDropDown = loadOwnIcon(kIconDropDown);
  iconExpanded = loadOwnIcon(kIconExpanded);
  iconCollapsed = loadOwnIcon(kIconCollapsed);
  iconNoChildren = loadOwnIcon(kIconNoChildren);
  iconPanelOpen = loadOwnIcon(kIconPanelOpen);
  iconPanelClosed = loadOwnIcon(kIconPanelClosed);
  iconPlain = loadOwnIcon(kIconPlain);
  iconKnob = loadOwnIcon(kIconKnob);
  iconTick = loadOwnIcon(kIconTick);
}
