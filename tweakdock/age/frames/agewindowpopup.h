// The popup editor: a borderless combo box over a gadget; whatever it holds when the user
// confirms or leaves it goes into the value, and the gadget sends it.
#pragma once

#include "hostkit/window.h"
#include "tweakdock/server/atxservice.h"

class EditBox;
struct AgePopupTarget;

class AgeWindowPopup : public atxService {
 public:
  // `context` is the AgeWindowRequest whose target is an AgePopupTarget.
  void open(Stream* clientStream, void* context) override;
};

class AgePopupWindow : public UIWindow {
 public:
  AgePopupWindow(UIWindow* parent, int layout, DWORD style, DWORD exStyle, bool flag);
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void init();
  void commitText(char* text);

  AgePopupTarget* target = nullptr;
  EditBox* editBox = nullptr;
  // The window active when the popup opened: a confirmation hands the activation back to it,
  // where closing would hand it to the popup's owner.
  HWND activeBefore = nullptr;

 private:
  bool committed_ = false;
  bool closing_ = false;
};
