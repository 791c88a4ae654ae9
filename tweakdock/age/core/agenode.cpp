/*
 * Supplies the defaults that element nodes build on: keeping the record's name, type and id, and
 * holding no value.
 */
#include "tweakdock/age/core/agenode.h"

AgeNode::AgeNode() : AgeNode("<Node>") {}

AgeNode::AgeNode(const char* name) : Node(name), groups("CoreNode") { groups.initCore("groups"); }

void AgeNode::readElement(char* name, int type_, int id_, AtxServiceAge*) {
  setName(name);
  type = type_;
  id = id_;
}

const AgeKind* AgeNode::kind() { return nullptr; }

void AgeNode::setOpen(bool open) { setFlags(open ? (getFlags() | kOpenFlag) : (getFlags() & ~kOpenFlag)); }

// A copy: changing the parent's call later does not reach this node.
void AgeNode::adoptCallOf(const AgeNode* parent) {
  callId = parent->callId;
  callWait = parent->callWait;
}
