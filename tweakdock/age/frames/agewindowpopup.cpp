#include "tweakdock/age/frames/agewindowpopup.h"

#include "frame/unit.h"
#include "hostkit/editbox.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agekinds.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/frames/ageplace.h"
#include "tweakdock/age/frames/agewindows.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/core/atxserviceage.h"

KIT_UNIT("ageWinPopup", nullptr, 0);

namespace {

const char* typeWord(int type) {
  const AgeKind* kind = ageKindOf(type);
  return kind && kind->popupWord ? kind->popupWord : "unknown!!";
}

const int kTextBufferSize = 2048;
// What the popup's width holds besides the text: its 2-pixel margins, the field's 3-pixel
// text insets and the caret's column.
const int kFieldChrome = 2 * 2 + 2 * 3 + 1;

// Only an option list has entries to step through; any other value is one text, and a
// box with an entry would show an arrow that offers nothing.
bool listsOptions(const AgeValue* value) { return value->type == AGE_TYPE_OPTIONBOX; }

// A number is short: the popup grows to show all of it from its first digit, since the
// field scrolls to the caret at its end. A string keeps the gadget's width.
RectArea fittedToNumber(AgeValue* value, RectArea area) {
  if (listsOptions(value) || value->type == AGE_TYPE_STRING) return area;
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  int wanted = ageTextWidth(dc, value->getText(0)) + kFieldChrome;
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  if (area.width() < wanted) area.right = area.left + wanted;
  return area;
}

}  // namespace

void AgeWindowPopup::open(Stream*, void* context) {
  auto* request = static_cast<AgeWindowRequest*>(context);
  auto* target = request ? static_cast<AgePopupTarget*>(request->target) : nullptr;
  if (!target || !target->value) return;
  UIWindow* owner = gameOwnerWindow(target->value->service);
  auto* popup = new AgePopupWindow(owner, kLayoutFrame, WS_POPUP, 0, false);
  popup->target = target;
  // A list that would run past the work area's foot is lifted to end on it.
  popup->setFrame(ageFitInto(fittedToNumber(target->value, target->screenRect), ageWorkArea()));
  unitPrint("creating popup for prop %s\n", typeWord(target->value->type));
  popup->createWindow("DUIGenWin", nullptr, nullptr);
  popup->init();
  popup->activeBefore = GetActiveWindow();
  ShowWindow(popup->hWnd, SW_SHOWNORMAL);
  popup->refreshWindow();
}

AgePopupWindow::AgePopupWindow(UIWindow* parent, int layout_, DWORD style_, DWORD exStyle_, bool flag_)
    : UIWindow(parent, layout_, style_, exStyle_, flag_) {}

void AgePopupWindow::init() {
  unitPrint("INIT!!!\n");
  editBox = new EditBox(this, kLayoutFrame, WS_CHILD | WS_VISIBLE, 0, false);
  editBox->setFrame(RectArea(2, 2, frame.width() - 2, frame.height() - 2));
  editBox->createWindow("DUIClearWin", "blah", nullptr);
  SendMessage(editBox->hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  AgeValue* value = target->value;
  unitPrint("generating %d items\n", value->getCount());
  SendMessage(editBox->control(), CB_LIMITTEXT, static_cast<WPARAM>(value->getMaxTextLength()), 0);
  // The gadget sized the list for rows of one line.
  SendMessage(editBox->control(), CB_SETITEMHEIGHT, 0, ageLineHeight());
  if (listsOptions(value)) {
    for (int i = 0; i < value->getCount(); ++i) editBox->addOption(value->getText(i), false);
    editBox->selOption(value->getSelected());
  } else {
    SendMessage(editBox->control(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value->getText(0)));
  }
  refreshWindow();
  SetFocus(editBox->control());
}

void AgePopupWindow::commitText(char* text) {
  // One commit per popup: leaving it after a confirmation commits nothing more.
  if (committed_) return;
  committed_ = true;
  AgeGadget* gadget = target->gadget;
  if (!gadget || !gadget->owner) return;  // the gadget's section was fetched again
  AgeViewListener* listener = gadget->owner->tree ? gadget->owner->tree->listener : nullptr;
  if (listener) listener->editBegins(gadget);
  target->value->setText(text);  // every value copies or parses; none keeps the pointer
  gadget->commit();
  if (listener) listener->editEnds(gadget);
}

LRESULT AgePopupWindow::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool leaving = message == WM_ACTIVATE && LOWORD(wParam) != WA_ACTIVE && LOWORD(wParam) != WA_CLICKACTIVE;
  // A row clicked in the list is taken at once, as from a drop list; Escape is as leaving.
  bool chosen = message == WM_COMMAND && HIWORD(wParam) == CBN_SELENDOK;
  bool escaped = message == WM_KEYDOWN && wParam == VK_ESCAPE;
  // Closing deactivates the popup again, over and over while it is destroyed on Windows.
  if ((leaving || chosen || escaped) && editBox && !closing_) {
    closing_ = true;
    char text[kTextBufferSize] = {};
    SendMessage(editBox->control(), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    unitPrint("got window text = %s\n", text);
    commitText(text);
    if (GetActiveWindow() == hWnd && IsWindow(activeBefore)) SetActiveWindow(activeBefore);
    SendMessage(hWnd, WM_CLOSE, 0, 0);
  } else if (message == WM_USER) {
    char* text = reinterpret_cast<char*>(lParam);
    closing_ = true;
    unitPrint("USER got window text = %s\n", text ? text : "");
    commitText(text ? text : const_cast<char*>(""));
    if (GetActiveWindow() == hWnd && IsWindow(activeBefore)) SetActiveWindow(activeBefore);
    SendMessage(hWnd, WM_CLOSE, 0, 0);
  }
  return UIWindow::processMessage(window, message, wParam, lParam);
}
