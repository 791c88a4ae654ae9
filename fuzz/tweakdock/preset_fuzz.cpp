// Any bytes as a preset file that the user loads into a view (Ctrl+O, the dialog answered
// with the file). The view holds an element of every kind that presets store, in two
// sections and with names outside ASCII; it is opened once, from the loaded plug-in, and
// every input is loaded into it in turn.
#include <kitwin.h>
#include <kitwin_test.h>
#include <unistd.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/tweakdock/age_fuzz_host.h"
#include "hostkit/dialogs.h"
#include "hostkit/module.h"
#include "hostkit/node.h"
#include "hostkit/stream.h"
#include "hostkit/window.h"
#include "tests/support/age_description.h"
#include "tests/support/age_script_stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/atxserviceage.h"

namespace {

using namespace age;

// The game's side: what the editor sends for each load is dropped, so a long run does not
// collect it.
class GameSide : public ScriptStream {
 protected:
  void drainOutput() override { setOutput(sent_, sent_ + sizeof sent_); }

 private:
  uint8_t sent_[4096];
};

void describeView(ScriptStream& wire) {
  wire.putInt(AGE_VIEW).putString("Car").putInt(7);
  section(wire, 1, "Body");
  group(wire, "Shape");
  intEditor(wire, "Length", AGE_TYPE_INT, 1, 4, 0, 10, 300);
  intEditor(wire, "Doors", AGE_TYPE_BYTE, 2, 2, 0, 5, 300);
  intEditor(wire, "Seats", AGE_TYPE_SHORT, 3, 4, -100, 100, 300);
  floatEditor(wire, "Grip", 4, 0.5f, 0.0f, 1.0f, 300);
  editorHeader(wire, "Plate", AGE_TYPE_STRING, 5);
  wire.putString("KIT 1").putInt(10);
  editorHeader(wire, "Mode", AGE_TYPE_OPTIONBOX, 6);
  wire.putInts({81, 82, 1, 200}).putInt(1).putString("Calm").putInt(1).putInt(1).putString("Wild").putInt(2).putInt(0);
  editorHeader(wire, "Lights", AGE_TYPE_BITGROUP, 0);
  wire.putInts({85, 86, 1, 120}).putInt(1).putString("front").putInt(1).putInt(0);
  wire.putInt(1).putString("back").putInt(2).putInt(0).putInt(0);
  wire.putInt(AGE_GROUP_END);
  section(wire, 0, "Paint");
  group(wire, "Col\xf6ur");  // Latin-1, as a game sends it
  editorHeader(wire, "Body colour", AGE_TYPE_COLOUR, 8);
  wire.putInts({255, 0, 0, 255});
  intEditor(wire, "Length", AGE_TYPE_INT, 9, 0, 0, 0, 300);  // the same name in another place
  wire.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_SECTION_END).putInt(AGE_END);
}

// The open view's window, found by its right tree.
HWND openView(GameSide& wire) {
  KitSetHeadless(1);
  System::setHaltHandler(throwHalt);
  modMgr.setPluginDir(KIT_PLUGIN_DIR);
  if (!modMgr.load("tweakdock")) return nullptr;
  auto* service = static_cast<AtxServiceAge*>(modMgr.Alloc("AtxServiceAge"));
  if (!service) return nullptr;
  describeView(wire);
  service->open(&wire, nullptr);
  while (service->state != 0 && wire.getPending() != 0) service->poll(0);
  KitTestPump();
  auto* right = static_cast<UIWindow*>(nodeMgr.findNode("RightTree", nullptr));
  return right && right->parentWindow ? right->parentWindow->hWnd : nullptr;
}

// The file of the input, answered to the load dialog.
struct Answer {
  std::string path = "/tmp/kit_preset_fuzz_" + std::to_string(getpid()) + ".json";

  static void run(HWND dialog, void* context) {
    auto* a = static_cast<Answer*>(context);
    SendMessageA(dialogPathField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a->path.c_str()));
    HWND ok = dialogButton(dialog, IDOK);
    SendMessageA(ok, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(ok, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GameSide wire;
  static HWND view = openView(wire);
  static Answer answer;
  if (!view) return -1;  // the plug-in is missing, nothing was tried
  DiscardStream console;
  Stream* savedConsole = sysCon;
  sysCon = &console;

  if (FILE* file = std::fopen(answer.path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  setDialogHook(&Answer::run, &answer);
  SetFocus(view);
  KitTestKeyDown(VK_CONTROL, 0);
  KitTestKey('O', 0);
  KitTestKeyUp(VK_CONTROL);
  KitTestPump();
  setDialogHook(nullptr, nullptr);
  std::remove(answer.path.c_str());

  sysCon = savedConsole;
  return 0;
}
