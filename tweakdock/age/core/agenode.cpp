#include "tweakdock/age/core/agenode.h"

#include "tweakdock/age/ui/agegadget.h"

AgeNode::AgeNode() : AgeNode("<Node>") {}

AgeNode::AgeNode(const char* name) : Node(name), groups("CoreNode") { groups.initCore("groups"); }

void AgeNode::readElement(char* name, int type_, int id_, AtxServiceAge*) {
  setName(name);
  type = type_;
  id = id_;
}

AgeGadget* AgeNode::createGadget(int x, int y) { return new AgeGadget(x, y, const_cast<char*>(Name())); }

void AgeNode::setOpen(bool open) { setFlags(open ? (getFlags() | kOpenFlag) : (getFlags() & ~kOpenFlag)); }

void AgeNode::adoptCallOf(const AgeNode* parent) {
  callId = parent->callId;
  callWait = parent->callWait;
}
