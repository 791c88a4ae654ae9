#include "hostkit/node.h"

#include <algorithm>
#include <cstring>

NodeMgr nodeMgr;

CoreNode::CoreNode() : name_("CoreNode") {}
CoreNode::CoreNode(const char* name) : name_(name) {}

void CoreNode::initCore(const char* name) { name_ = name; }

void CoreNode::Child(CoreNode* first) {
  child_ = first;
  for (CoreNode* n = first; n; n = n->next_) n->parent_ = this;
}

void CoreNode::add(CoreNode* node) {
  if (!node || node == this) return;
  node->del();
  node->parent_ = this;
  node->next_ = nullptr;
  CoreNode** link = &child_;
  while (*link) link = &(*link)->next_;
  *link = node;
}

void CoreNode::del() {
  if (!parent_) return;
  for (CoreNode** link = &parent_->child_; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
  parent_ = nullptr;
  next_ = nullptr;
}

int CoreNode::getChildCount() const {
  int count = 0;
  for (CoreNode* n = child_; n; n = n->next_) ++count;
  return count;
}

void CoreNode::genAge(Stream*) {}
void CoreNode::genAgeNode(Stream*) {}
int CoreNode::getAgeNodeType() { return 0; }
void CoreNode::write(Stream*) {}
void CoreNode::read(Stream*) {}

Node::Node() : CoreNode("<Node>") { nodeMgr.add(this); }
Node::Node(const char* name) : CoreNode(name) { nodeMgr.add(this); }
Node::~Node() { nodeMgr.Del(this); }

void Node::update() {}
void Node::draw() {}
void Node::render() {}
void Node::concat(const Matrix4f& matrix) { modelMatrix_ = modelMatrix_ * matrix; }
void Node::concat(const SRT& srt) { concat(Matrix4f::fromSRT(srt)); }
void Node::concat(const Vector3f& t) { concat(t.x, t.y, t.z); }
void Node::concat(float x, float y, float z) {
  Matrix4f m;
  m.m[0][3] = x;
  m.m[1][3] = y;
  m.m[2][3] = z;
  concat(m);
}
Matrix4f* Node::getModelMatrix() { return &modelMatrix_; }

void NodeMgr::add(Node* node) { nodes_.push_back({node, registered_++}); }

void NodeMgr::Del(Node* node) {
  auto it = std::find_if(nodes_.rbegin(), nodes_.rend(), [node](const Entry& e) { return e.node == node; });
  if (it != nodes_.rend()) nodes_.erase(std::next(it).base());
}

void NodeMgr::forgetSince(uint64_t mark) {
  auto first = std::partition_point(nodes_.begin(), nodes_.end(), [mark](const Entry& e) { return e.serial < mark; });
  nodes_.erase(first, nodes_.end());
}

static bool isUnder(const CoreNode* node, const CoreNode* within) {
  for (const CoreNode* n = node; n; n = n->Parent())
    if (n == within) return true;
  return false;
}

Node* NodeMgr::findNode(const char* name, CoreNode* within) {
  if (!name) return nullptr;
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
    Node* node = it->node;
    if (std::strcmp(node->Name(), name) == 0 && (!within || isUnder(node, within))) return node;
  }
  return nullptr;
}
