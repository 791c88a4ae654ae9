// What the AGE fuzz programs share: the host functions they replace (System::halt throws,
// the Node constructors remember the nodes of an input and, unless AGE_FUZZ_WINDOWS is
// defined, ModuleMgr::Alloc makes no window objects) and a console that drops its lines.
// Holds definitions: each program includes it exactly once.
#pragma once

#include <cstring>
#include <vector>

#include "hostkit/module.h"
#include "hostkit/node.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"

namespace {

struct HaltSignal {};

std::vector<Node*>* inputNodes = nullptr;

// Console lines are formatted as usual and thrown away.
class DiscardStream : public Stream {
 public:
  DiscardStream() { setOutput(buffer_, buffer_ + sizeof buffer_); }

 protected:
  void drainOutput() override { setOutput(buffer_, buffer_ + sizeof buffer_); }

 private:
  uint8_t buffer_[1024];
};

void forgetInputNodes(std::vector<Node*>& nodes) {
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) nodeMgr.Del(*it);
  nodes.clear();
}

}  // namespace

void System::halt(const char*, int, const char*) { throw HaltSignal{}; }

#ifndef AGE_FUZZ_WINDOWS
void* ModuleMgr::Alloc(const char* className) {
  if (!className || std::strcmp(className, "AgeWindowNodes") == 0 || std::strcmp(className, "AgeWindowSections") == 0 ||
      std::strcmp(className, "AgeWindowPopup") == 0)
    return nullptr;
  for (const Module& m : modules_)
    if (void* object = m.newObject(className)) return object;
  return nullptr;
}
#endif

Node::Node() : CoreNode("<Node>") {
  nodeMgr.add(this);
  if (inputNodes) inputNodes->push_back(this);
}

Node::Node(const char* name) : CoreNode(name) {
  nodeMgr.add(this);
  if (inputNodes) inputNodes->push_back(this);
}
