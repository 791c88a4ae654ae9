// The server application and its main window: the listening socket, the running services
// and the client list.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "hostkit/app.h"
#include "hostkit/node.h"
#include "hostkit/window.h"

class AtxServerWindow;
class ClientLeaf;
class ClientListView;
class TcpStream;
class WSocket;
class atxService;

// Messages private to tweakdock, sent to the main window.
enum : UINT {
  kMsgConnectionWaiting = WM_USER + 0x32,  // 0x432, from the listening socket
  kMsgClientSocket = WM_USER + 0x33,       // 0x433, wParam: the client socket
};
// WM_COMMAND identifier that registers the service in lParam with the main window.
constexpr WPARAM kCmdRegisterService = 40024;
// WM_COMMAND identifier that takes the entries of ended client records out of the list.
constexpr WPARAM kCmdForgetEndedRecords = 40025;
// Written to clients when the server goes away; from clients it ends a service.
constexpr int kServerClosing = 0xFFFF;
constexpr int kServerPort = 1369;

// The main window's node name, by which other code finds it (nodeMgr.findNode).
extern const char* serverTitle;

class AtxServer : public BaseApp {
 public:
  AtxServer();
  ~AtxServer() override;
  void appUpdate() override;

  AtxServerWindow* mainWindow = nullptr;
};

class AtxServerWindow : public AppWindow {
 public:
  AtxServerWindow(UIWindow* parent, int layout, DWORD style, DWORD exStyle, bool flag);

  AtxServer* app = nullptr;
  ClientListView* clientList = nullptr;
  WSocket* listenSocket = nullptr;
  Node services;

  void update() override;
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  HWND createWindow(const char* className, const char* title, HMENU menu) override;

  // Takes one waiting connection into the handshake, which goes on as its bytes arrive.
  void acceptConnections();
  void registerService(atxService* service);
  // Polls the services whose connection took in bytes or ended and those with work left;
  // removes those that finished. Quiet services cost nothing here.
  void updateServices(int socket);

  // The port listened on: KIT_TWEAK_PORT when set (tests; 0: any free port), else 1369.
  static int listenPort();
  // Takes the entries of ended client records out of the list (they stay, grey, until
  // kKeptEndedRecords newer ones have ended).
  void forgetEndedRecords();

  static const size_t kKeptEndedRecords = 200;

 private:
  // A connection whose tag, or whose client's name after 'app', has not all arrived yet.
  struct Handshake {
    TcpStream* stream;
    atxService* record;  // made once the tag 'app' was read; listed once the name is
    DWORD since;
  };
  void createPanes();
  void advanceHandshakes();
  bool advance(Handshake& handshake);
  bool dropWhenOver(Handshake& handshake);
  atxService* serviceForTag(int tag, TcpStream* stream);
  atxService* beginClientRecord(TcpStream* stream);
  atxService* finishClientRecord(atxService* record);
  atxService* openByName(const char* className, TcpStream* stream);
  void refuse(int tag, TcpStream* stream);
  void removeService(atxService* service);
  // True when the service was one the handshake made for a client record or the file service.
  bool releaseOwned(atxService* service);
  void closeAllServices();
  void visit(atxService* service, int socket);
  void wake(atxService* service);
  void wakeServicesOf(TcpStream* connection);
  void sleepUntilDue(atxService* service);
  void wakeSleepersDue();
  void index(atxService* service);
  void unindex(atxService* service);
  void repaintClientList();
  bool hasEnded(atxService* service);
  void retireRecord(atxService* record);
  void forgetOldestEnded();

  // Services whose connection the handshake made and nothing else shares: client records
  // and file services. Their connection and memory go when they are removed.
  struct Owned {
    atxService* service;
    char* name;             // the record's node name, made by the handshake; null for file services
    std::string base = {};  // a record's name without its instance number
    int instance = 0;       // 2 for the second listed record of that name, and so on
  };
  // The number of a new record named `base`: the lowest that no listed record of that name has.
  int recordInstance(const std::string& base) const;
  std::vector<Owned> owned_;
  // Entries of client records whose connection ended: the record itself is gone, so an ended
  // one costs nothing on any pass; only the newest are kept, oldest first.
  struct EndedEntry {
    ClientLeaf* leaf;
    char* name;  // the entry's own copy of its label
  };
  std::vector<EndedEntry> ended_;
  size_t endedFirst_ = 0;  // entries before it are already forgotten
  std::vector<Handshake> handshakes_;
  // Services by their connection, so that news on one visits only its services (an editor
  // and a call it runs share one).
  std::unordered_map<TcpStream*, std::vector<atxService*>> servicesOf_;
  // Services the next pass visits; `visiting_` those the running pass has yet to.
  std::vector<atxService*> due_;
  std::vector<atxService*>* visiting_ = nullptr;
  // Idle services with a deadline of their own (wakeAt); the earliest is looked at per pass.
  std::vector<atxService*> sleeping_;
  unsigned nextWake_ = 0;
  bool updating_ = false;
  unsigned endingsShown_ = 0;  // TcpStream::endings when the list was last repainted for them
};
