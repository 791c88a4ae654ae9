// The tweak server created from its plug-in as the host creates it, driven by the host's
// message pump and periodic update, and watched through its window's fields.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostkit/loop.h"
#include "hostkit/module.h"
#include "hostkit/socket.h"
#include "tests/support/console_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/service_fixture.h"
#include "tests/support/tweak_server.h"
#include "tweakdock/server/atxserver.h"
#include "tweakdock/server/clientlist.h"

inline treeviewleaf* clientsEntry(AtxServer* app) {
  treeviewleaf* root = app->mainWindow->clientList->root;
  return root ? root->firstChild() : nullptr;
}

// The labels under "Client applications", in order.
inline std::vector<std::string> listed(AtxServer* app) {
  std::vector<std::string> names;
  for (treeviewleaf* leaf = clientsEntry(app)->firstChild(); leaf; leaf = leaf->nextLeaf())
    names.push_back(leaf->Name());
  return names;
}

inline int serviceCount(AtxServer* app) { return app->mainWindow->services.getChildCount(); }

// Closes every window of the node name `name` (the AGE editor's lists and views).
inline void closeWindowsNamed(const char* name) {
  while (auto* w = static_cast<UIWindow*>(nodeMgr.findNode(name, nullptr))) {
    if (!w->hWnd) break;
    SendMessageA(w->hWnd, WM_CLOSE, 0, 0);
  }
}

// A click on the client list at (x, y) of its client area, as the mouse makes it.
inline void clickList(AtxServer* app, int x, int y) {
  HWND list = app->mainWindow->clientList->hWnd;
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  TcpStream::flushAll();
}

// Middle of the label of the n-th client (0 first) under "Client applications".
inline POINT clientLabel(int n) { return POINT{16 + 32 + 4, 16 * (n + 1) + 8}; }

// Descriptors (on Windows: handles) the process holds; -1 where the system does not tell
// (Wine counts no handles).
inline int openDescriptors() {
#ifdef _WIN32
  DWORD handles = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0 ? static_cast<int>(handles) : -1;
#else
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
#endif
}

// The server answers only while it is pumped, so a client waits for its replies this way.
inline std::optional<uint32_t> awaitInt(AtxServer* app, WireClient& client) {
  pumpUntil(app, [&] { return client.hasBytes(4); });
  return client.readInt(0);
}

// Nothing reached `client` over the server's `stream` since the client's last read. A word
// the test writes to the connection now must be the next the client gets, since whatever
// the server wrote before comes first: no waiting for something that does not come.
inline bool nothingSentBefore(Stream* stream, WireClient& client) {
  constexpr uint32_t kMarker = 0x2E2E2E2E;
  stream->writeInt(static_cast<int>(kMarker));
  stream->flush();
  return client.readInt() == kMarker;
}

inline std::vector<uint8_t> awaitBytes(AtxServer* app, WireClient& client, size_t count) {
  pumpUntil(app, [&] { return client.hasBytes(count); });
  return client.readBytes(count);
}

// An 'app' client through its handshake. The name goes right behind the tag: the server
// reads it inside the handshake, before it dispatches anything else.
inline bool appHandshake(AtxServer* app, WireClient& client, const std::string& name) {
  client.putInt(WireClient::tag("app")).putString(name).send();
  return awaitInt(app, client) == 0u && awaitInt(app, client) == 1u;
}
