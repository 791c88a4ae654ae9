/*
 * Shows one fixed caption entry in the client list, and lets a click on a client application's
 * label write a single tag to its stream, provided the record is in state 2 and the stream exists
 * and has not failed.
 */
#include "tweakdock/server/clientlist.h"

#include "hostkit/stream.h"
#include "tweakdock/server/atxservice.h"

namespace {

constexpr int kTagAge = 0x61676500;
constexpr int kStateClientRecord = 2;

}  // namespace

ClientLeaf::ClientLeaf(atxService* service_) : treeviewleaf(nullptr), service(service_) {}

void ClientLeaf::labelClick(treeViewGadget*, int, int) {
  if (service && service->state == kStateClientRecord && isActive()) service->stream->writeInt(kTagAge);
}

bool ClientLeaf::isActive() { return service && service->stream && !service->stream->failed(); }

void ClientListView::buildTree(treeviewleaf* parent, CoreNode*) {
  auto* entry = new treeviewleaf(nullptr);
  entry->contentWidth = 0;
  entry->contentHeight = 0;
  entry->setName("Client applications");
  entry->expanded = true;
  entry->plain = true;
  parent->add(entry);
}
