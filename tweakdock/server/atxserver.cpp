#include "tweakdock/server/atxserver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frame/unit.h"
#include "hostkit/loop.h"
#include "hostkit/module.h"
#include "hostkit/socket.h"
#include "hostkit/string.h"
#include "hostkit/system.h"
#include "tweakdock/server/atxservice.h"
#include "tweakdock/server/atxservicewire.h"
#include "tweakdock/server/clientlist.h"
#include "tweakdock/server/instances.h"
#include "tweakdock/server/sharedresources.h"

KIT_UNIT("tweakdock", nullptr, 0);

const char* serverTitle = "AtxServer";

namespace {

constexpr int kTagAge = 0x61676500;
constexpr int kTagApp = 0x61707000;
constexpr int kTagFile = 0x66696C00;
constexpr int kNameCapacity = 256;

constexpr DWORD kMainStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
constexpr int kListWidth = 165;
constexpr COLORREF kSplitBarColour = 0xCD7B43;

// Connections are made here with this plug-in's allocator, so they are ended here too.
void dropConnection(TcpStream* stream) {
  if (stream->socket) stream->socket->setASync(nullptr, 0, 0, -1);
  stream->close();
  stream->~TcpStream();
  ::operator delete(static_cast<void*>(stream));
}

// The name an 'app' client sends after its tag; what does not fit is read and dropped.
void readClientName(Stream& in, char (&name)[kNameCapacity]) {
  name[0] = '\0';
  String into(name, kNameCapacity);
  in.readStringInto(into);
}

// "client : NAME" on the C heap; names that do not fit behind the prefix are cut.
char* recordName(const char* name) {
  static const char kPrefix[] = "client : ";
  const size_t prefixLength = sizeof kPrefix - 1;
  char text[kNameCapacity];
  size_t nameLength = strnlen(name, sizeof text - 1 - prefixLength);
  std::memcpy(text, kPrefix, prefixLength);
  std::memcpy(text + prefixLength, name, nameLength);
  text[prefixLength + nameLength] = '\0';
  return StdSystem::stringDup(text);
}

// Removed services that are not released (editor services: their views and values still
// point to them) stay in memory; listed here, they are known to be kept.
std::vector<atxService*>& keptServices() {
  static auto* kept = new std::vector<atxService*>;
  return *kept;
}

}  // namespace

// ---- AtxServer

AtxServer::AtxServer() {
  createSharedResources();
  RectArea area(690, 312, 1260, 518);
  mainWindow = new AtxServerWindow(nullptr, 0, kMainStyle, WS_EX_APPWINDOW, false);
  mainWindow->app = this;
  mainWindow->setFrame(area);
  mainWindow->createWindow("DUIGenWin", serverTitle, nullptr);
  mainWindow->refreshWindow();
  ShowWindow(mainWindow->hWnd, SW_SHOWNORMAL);
}

AtxServer::~AtxServer() = default;

void AtxServer::appUpdate() {
  if (mainWindow) mainWindow->update();
}

// ---- AtxServerWindow

AtxServerWindow::AtxServerWindow(UIWindow* parent, int layout_, DWORD style_, DWORD exStyle_, bool flag_)
    : AppWindow(parent, layout_, style_, exStyle_, flag_), services("<Node>") {
  services.initCore("services");
}

// 0 asks for any free port, so test programs running side by side never meet.
int AtxServerWindow::listenPort() {
  const char* text = std::getenv("KIT_TWEAK_PORT");
  if (!text || !*text) return kServerPort;
  char* end = nullptr;
  long port = std::strtol(text, &end, 10);
  return *end == '\0' && port >= 0 && port < 65536 ? static_cast<int>(port) : kServerPort;
}

HWND AtxServerWindow::createWindow(const char* className, const char* title, HMENU menu) {
  HWND window = UIWindow::createWindow(className, title, menu);
  // A window that only receives messages has nothing to show the list and the console on.
  if (!kitloop::messagesOnly()) createPanes();

  unitPrint("created window = %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hWnd)));
  unitPrint("Local host name is : '%s'\n", gsys.getHostName());

  // A port that cannot be had leaves a server that never hears of connections.
  listenSocket = new WSocket;
  listenSocket->create("", listenPort());
  listenSocket->setASync(hWnd, kMsgConnectionWaiting, FD_ACCEPT, listenSocket->getHandle());
  return window;
}

// The client list beside the server's console.
void AtxServerWindow::createPanes() {
  auto* panel = new UIWindow(this, kLayoutLeft, WS_CHILD | WS_VISIBLE, 0, false);
  panel->sizeWindow(kListWidth, 20, 0);
  panel->createWindow("DUIClearWin", "Frame2", nullptr);

  clientList = new ClientListView;
  clientList->initFrame(panel, kLayoutFill, kListStyle, WS_EX_STATICEDGE, false);
  clientList->sizeWindow(kListWidth, 20, 0);
  clientList->createWindow("DUIGenWin", "Frame2", nullptr);
  clientList->root = new treeviewleaf(nullptr);
  clientList->resetTree();
  clientList->buildTree(clientList->root, nullptr);

  new HorzSplitBar(this, panel, kSplitBarColour, 1);
  gsys.createDebugStream(this);
}

void AtxServerWindow::update() {
  updateServices(0);
  Node::update();
}

LRESULT AtxServerWindow::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMsgConnectionWaiting:
      // The socket layer says so once each time it runs out of descriptors.
      if (WSAGETSELECTERROR(lParam) == WSAEMFILE)
        unitPrint("no descriptor is free for new connections; they wait until one is\n");
      acceptConnections();
      break;
    case kMsgClientSocket: updateServices(static_cast<int>(wParam)); break;
    case WM_CLOSE: closeAllServices(); break;
    case WM_COMMAND:
      if (wParam == kCmdRegisterService) registerService(reinterpret_cast<atxService*>(lParam));
      if (wParam == kCmdForgetEndedRecords) forgetEndedRecords();
      break;
    default: break;
  }
  return AppWindow::processMessage(window, message, wParam, lParam);
}

void AtxServerWindow::acceptConnections() {
  if (!listenSocket || !listenSocket->checkForConnections()) return;
  auto* stream = new TcpStream(listenSocket);
  stream->flag = 1;
  if (!stream->socket) {
    dropConnection(stream);
    return;
  }
  stream->socket->setASync(hWnd, kMsgClientSocket, FD_READ | FD_CLOSE, -1);
  handshakes_.push_back({stream, nullptr, GetTickCount()});
  advanceHandshakes();
}

// Each handshake reads only what has all arrived, so one slow client holds nobody; it is
// given the read timeout in all for its tag and name.
void AtxServerWindow::advanceHandshakes() {
  for (size_t i = 0; i < handshakes_.size();) {
    if (advance(handshakes_[i])) handshakes_.erase(handshakes_.begin() + static_cast<ptrdiff_t>(i));
    else ++i;
  }
}

// True when the handshake is over: served, refused or dropped.
bool AtxServerWindow::advance(Handshake& handshake) {
  TcpStream* stream = handshake.stream;
  if (!handshake.record) {
    if (!pendingAtLeast(*stream, 4)) return dropWhenOver(handshake);
    int tag = stream->readInt();
    if (tag != kTagApp) {
      atxService* service = serviceForTag(tag, stream);
      if (service) SendMessageA(hWnd, WM_COMMAND, kCmdRegisterService, reinterpret_cast<LPARAM>(service));
      return true;
    }
    handshake.record = beginClientRecord(stream);
  }
  PendingBytes look(stream, 0);
  char name[kNameCapacity];
  readClientName(look, name);
  if (look.ranOut()) return dropWhenOver(handshake);
  atxService* record = finishClientRecord(handshake.record);
  if (record) SendMessageA(hWnd, WM_COMMAND, kCmdRegisterService, reinterpret_cast<LPARAM>(record));
  return true;
}

// A client that went away, or stalled for the read timeout, before its tag or its name
// asked for nothing and is no client to list.
bool AtxServerWindow::dropWhenOver(Handshake& handshake) {
  bool over =
      handshake.stream->failed() || GetTickCount() - handshake.since >= static_cast<DWORD>(TcpStream::readTimeoutMs);
  if (!over) return false;
  if (handshake.record) removeService(handshake.record);
  else dropConnection(handshake.stream);
  return true;
}

atxService* AtxServerWindow::serviceForTag(int tag, TcpStream* stream) {
  switch (tag) {
    case kTagAge: stream->writeInt(0); return openByName("AtxServiceAge", stream);
    case kTagFile: {
      stream->writeInt(0);
      atxService* service = openByName("AtxServiceFile", stream);
      if (service) owned_.push_back({service, nullptr});
      return service;
    }
    default: refuse(tag, stream); return nullptr;
  }
}

atxService* AtxServerWindow::openByName(const char* className, TcpStream* stream) {
  auto* service = static_cast<atxService*>(modMgr.Alloc(className));
  if (!service) {
    dropConnection(stream);
    return nullptr;
  }
  service->open(stream, nullptr);
  return service;
}

// The replies 0 and 1 go out at once; the record is listed once the client's name is in.
atxService* AtxServerWindow::beginClientRecord(TcpStream* stream) {
  stream->writeInt(0);
  auto* record = new atxService;
  record->open(stream, nullptr);
  stream->writeInt(1);
  owned_.push_back({record, nullptr});
  return record;
}

atxService* AtxServerWindow::finishClientRecord(atxService* record) {
  char name[kNameCapacity] = "";
  readClientName(*record->stream, name);
  char* ownName = recordName(name);
  std::string base = ownName;
  int instance = recordInstance(base);
  if (instance > 1) {
    GlobalFree(ownName);
    ownName = StdSystem::stringDup(instanceLabel(base, instance, kNameCapacity).c_str());
  }
  record->setName(ownName);
  for (Owned& owned : owned_) {
    if (owned.service != record) continue;
    owned.name = ownName;
    owned.base = base;
    owned.instance = instance;
  }
  // A name cut short by the connection is no name to list.
  if (record->stream->failed()) {
    removeService(record);
    return nullptr;
  }
  return record;
}

int AtxServerWindow::recordInstance(const std::string& base) const {
  std::vector<int> taken;
  for (const Owned& owned : owned_)
    if (owned.instance > 0 && owned.base == base) taken.push_back(owned.instance);
  return lowestFreeInstance(taken);
}

// Nothing more would ever be read from the connection, so it is closed, not left open.
void AtxServerWindow::refuse(int tag, TcpStream* stream) {
  stream->writeInt(kServerClosing);
  char letters[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8), 0};
  unitPrint("unknown service '%s', not adding\n", letters);
  dropConnection(stream);
}

void AtxServerWindow::registerService(atxService* service) {
  if (!service) return;
  auto* leaf = new ClientLeaf(service);
  service->leaf = leaf;
  leaf->contentWidth = 0;
  leaf->contentHeight = 0;
  leaf->setName(service->Name());
  leaf->expanded = true;
  leaf->plain = true;
  if (clientList && clientList->root && clientList->root->Child()) clientList->root->firstChild()->add(leaf);
  repaintClientList();
  services.add(service);
  index(service);
  wake(service);
}

void AtxServerWindow::index(atxService* service) {
  TcpStream* connection = connectionOf(service->stream);
  if (!connection) return;
  servicesOf_[connection].push_back(service);
}

void AtxServerWindow::unindex(atxService* service) {
  if (service->due) {
    std::erase(due_, service);
    service->due = false;
  }
  std::erase(sleeping_, service);
  if (visiting_) std::replace(visiting_->begin(), visiting_->end(), service, static_cast<atxService*>(nullptr));
  TcpStream* connection = connectionOf(service->stream);
  auto found = connection ? servicesOf_.find(connection) : servicesOf_.end();
  if (found == servicesOf_.end()) return;
  std::erase(found->second, service);
  if (found->second.empty()) servicesOf_.erase(found);
}

void AtxServerWindow::wake(atxService* service) {
  if (service->due) return;
  service->due = true;
  due_.push_back(service);
}

void AtxServerWindow::wakeServicesOf(TcpStream* connection) {
  auto found = servicesOf_.find(connection);
  if (found == servicesOf_.end()) return;
  for (atxService* service : found->second) wake(service);
}

namespace {

// Tick counts wrap; a deadline within half the range behind `now` has been reached.
bool reached(unsigned at, unsigned now) { return static_cast<int>(now - at) >= 0; }

}  // namespace

void AtxServerWindow::sleepUntilDue(atxService* service) {
  if (std::find(sleeping_.begin(), sleeping_.end(), service) == sleeping_.end()) sleeping_.push_back(service);
  if (sleeping_.size() == 1 || reached(service->wakeAt, nextWake_)) nextWake_ = service->wakeAt;
}

// One comparison a pass until the earliest deadline comes; then the list is walked once.
void AtxServerWindow::wakeSleepersDue() {
  const unsigned now = static_cast<unsigned>(GetTickCount());
  if (sleeping_.empty() || !reached(nextWake_, now)) return;
  std::vector<atxService*> still;
  for (atxService* service : sleeping_) {
    // A service that cleared its deadline has been visited since and sleeps no more.
    if (service->wakeAt == 0) continue;
    if (reached(service->wakeAt, now)) wake(service);
    else still.push_back(service);
  }
  sleeping_.swap(still);
  if (!sleeping_.empty()) nextWake_ = sleeping_.front()->wakeAt;
  for (atxService* service : sleeping_)
    if (reached(service->wakeAt, nextWake_)) nextWake_ = service->wakeAt;
}

void AtxServerWindow::updateServices(int socket) {
  // A service that waits inside its poll may let further messages in; they find this
  // walk running and leave the list to it.
  if (updating_) return;
  updating_ = true;
  // A download a handshake starts counts against this pass too.
  atxService::passBudget = atxService::kPassBudget;
  advanceHandshakes();
  for (TcpStream* news : TcpStream::withNews()) wakeServicesOf(news);
  TcpStream::forgetNews();
  wakeSleepersDue();
  std::vector<atxService*> visiting;
  visiting.swap(due_);
  for (atxService* service : visiting) service->due = false;
  visiting_ = &visiting;
  for (atxService* service : visiting)
    if (service) visit(service, socket);
  visiting_ = nullptr;
  atxService::passBudget = atxService::kNoPass;
  updating_ = false;
  // Records whose connection ended are drawn grey.
  if (TcpStream::endings != endingsShown_) {
    endingsShown_ = TcpStream::endings;
    repaintClientList();
  }
}

// A service with work left, or none that is a connection, is visited by the next pass too;
// an idle one with a deadline is visited when that comes, if no news came first.
void AtxServerWindow::visit(atxService* service, int socket) {
  service->poll(socket);
  if (service->state == 0) removeService(service);
  else if (hasEnded(service)) retireRecord(service);
  else if (!service->idle()) wake(service);
  else if (service->wakeAt != 0) sleepUntilDue(service);
}

// A client record whose connection has ended: nothing can come from it any more.
bool AtxServerWindow::hasEnded(atxService* service) {
  if (service->state != 2 || !service->stream || !service->stream->failed()) return false;
  for (const Owned& owned : owned_)
    if (owned.service == service) return owned.name != nullptr;
  return false;
}

// The record is released; its entry stays in the list, grey, with a label of its own.
void AtxServerWindow::retireRecord(atxService* record) {
  ClientLeaf* leaf = record->leaf;
  record->leaf = nullptr;
  if (leaf) {
    char* name = StdSystem::stringDup(leaf->Name());
    leaf->setName(name);
    leaf->service = nullptr;
    ended_.push_back({leaf, name});
  }
  removeService(record);
  while (ended_.size() - endedFirst_ > kKeptEndedRecords) forgetOldestEnded();
  repaintClientList();
}

void AtxServerWindow::forgetOldestEnded() {
  EndedEntry& entry = ended_[endedFirst_++];
  entry.leaf->del();
  ::operator delete(static_cast<void*>(entry.leaf));
  GlobalFree(entry.name);
  // The front is dropped in one move once half the vector is forgotten.
  if (endedFirst_ * 2 >= ended_.size()) {
    ended_.erase(ended_.begin(), ended_.begin() + static_cast<ptrdiff_t>(endedFirst_));
    endedFirst_ = 0;
  }
}

void AtxServerWindow::forgetEndedRecords() {
  while (ended_.size() > endedFirst_) forgetOldestEnded();
  repaintClientList();
}

// Services, their leaves and what the handshake made for them are released without
// destructors: the host's node classes have none to run. Editor services are only taken
// out of the lists: their views and values still point to them.
void AtxServerWindow::removeService(atxService* service) {
  if (service->leaf) {
    service->leaf->del();
    ::operator delete(static_cast<void*>(service->leaf));
    service->leaf = nullptr;
    repaintClientList();
  }
  unindex(service);
  service->del();
  nodeMgr.Del(service);
  if (releaseOwned(service)) ::operator delete(static_cast<void*>(service));
  else keptServices().push_back(service);
}

bool AtxServerWindow::releaseOwned(atxService* service) {
  for (auto it = owned_.begin(); it != owned_.end(); ++it) {
    if (it->service != service) continue;
    if (service->stream) dropConnection(static_cast<TcpStream*>(service->stream));
    service->stream = nullptr;
    delete[] service->buffer;
    service->buffer = nullptr;
    if (it->name) GlobalFree(it->name);
    owned_.erase(it);
    return true;
  }
  return false;
}

// Once the window is gone nothing would hear of new connections, so the port is let go too.
void AtxServerWindow::closeAllServices() {
  for (Handshake& handshake : handshakes_) {
    if (handshake.record) removeService(handshake.record);
    else dropConnection(handshake.stream);
  }
  handshakes_.clear();
  for (CoreNode* node = services.Child(); node; node = node->Next()) {
    auto* service = static_cast<atxService*>(node);
    if (service->stream) service->stream->writeInt(kServerClosing);
    service->closedown();
  }
  if (listenSocket) {
    listenSocket->setASync(nullptr, 0, 0, -1);
    listenSocket->closeSocket();
  }
}

// The list is only repainted while its window lives; services still end after a close.
void AtxServerWindow::repaintClientList() {
  if (!clientList || !clientList->hWnd) return;
  clientList->updateScrollRange();
  InvalidateRect(clientList->hWnd, nullptr, TRUE);
}
