/*
 * Keeps a list of the live BaseApp objects, which the constructor joins and the destructor leaves,
 * and which count() and at() read. The remaining methods do nothing, except useHeap, which
 * forwards to gsys.
 */
#include "hostkit/app.h"

#include <algorithm>
#include <vector>

#include "hostkit/system.h"

namespace {

// Never destroyed: applications may outlive static destruction at exit.
std::vector<BaseApp*>& liveApps() {
  static auto* apps = new std::vector<BaseApp*>;
  return *apps;
}

}  // namespace

BaseApp::BaseApp() : Node("BaseApp") { liveApps().push_back(this); }

BaseApp::~BaseApp() {
  auto& apps = liveApps();
  // Later applications move down one index, so an index held across a destruction may name another
  // one.
  apps.erase(std::remove(apps.begin(), apps.end(), this), apps.end());
}

void BaseApp::InitApp(char*) {}
void BaseApp::appUpdate() {}
void BaseApp::keyDown(int) {}
void BaseApp::softReset() {}
void BaseApp::useHeap(int index) { gsys.useHeap(index); }
bool BaseApp::procCmd(char*) { return false; }

int BaseApp::count() { return static_cast<int>(liveApps().size()); }

BaseApp* BaseApp::at(int index) {
  auto& apps = liveApps();
  return index >= 0 && index < static_cast<int>(apps.size()) ? apps[index] : nullptr;
}
