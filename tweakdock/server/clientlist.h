// The main window's list of client applications and services.
#pragma once

#include "tweakdock/server/treeviewgadget.h"

class atxService;

// One registered service in the client list.
class ClientLeaf : public treeviewleaf {
 public:
  explicit ClientLeaf(atxService* service);

  atxService* service;

  // A client application record (state 2) is sent the 'age' tag; running services and
  // records whose connection ended ignore it.
  void labelClick(treeViewGadget* view, int x, int y) override;
  // False once the service's connection has ended: the label is drawn grey.
  bool isActive() override;
};

class ClientListView : public treeViewGadget {
 public:
  // Adds the "Client applications" entry under `parent`; the source is not used.
  void buildTree(treeviewleaf* parent, CoreNode* first) override;
};
