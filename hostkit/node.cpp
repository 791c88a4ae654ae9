#include "hostkit/node.h"

#include <cstring>

NodeMgr nodeMgr;

CoreNode::CoreNode() : name_("CoreNode") {}
CoreNode::CoreNode(const char* name) : name_(name) {}

void CoreNode::initCore(const char* name) { setName(name); }

void CoreNode::setName(const char* name) {
  name_ = name;
  if (filing_.under) nodeMgr.refile(static_cast<Node*>(this));  // only NodeMgr::add files a node
}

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

// The live nodes filed under one name, oldest to newest by registration.
struct NodeNamesakes {
  Node* newest = nullptr;
  const std::string* name = nullptr;  // the index's key
};

NodeMgr::Index& NodeMgr::index() {
  if (!index_) index_ = new Index;
  return *index_;
}

void NodeMgr::add(Node* node) {
  if (!node) return;
  if (node->filing_.under) unfile(node);
  node->filing_.registration = ++registrations_;
  file(node);
}

void NodeMgr::Del(Node* node) {
  if (node && node->filing_.under) unfile(node);
}

void NodeMgr::refile(Node* node) {
  if (!node->filing_.under || *node->filing_.under->name == node->Name()) return;
  unfile(node);
  file(node);
}

// Into the list of its current name, after every namesake registered before it: nearly
// always a new node, which goes last at once.
void NodeMgr::file(Node* node) {
  auto [at, made] = index().try_emplace(node->Name());
  NodeNamesakes& namesakes = at->second;
  if (made) namesakes.name = &at->first;
  NodeFiling& f = node->filing_;
  Node* before = namesakes.newest;
  Node* after = nullptr;
  while (before && before->filing_.registration > f.registration) {
    after = before;
    before = before->filing_.older;
  }
  f.under = &namesakes;
  f.older = before;
  f.newer = after;
  if (before) before->filing_.newer = node;
  if (after) after->filing_.older = node;
  else namesakes.newest = node;
}

void NodeMgr::unfile(Node* node) {
  NodeFiling& f = node->filing_;
  NodeNamesakes* namesakes = f.under;
  if (f.older) f.older->filing_.newer = f.newer;
  if (f.newer) f.newer->filing_.older = f.older;
  else namesakes->newest = f.older;
  f.under = nullptr;
  f.older = nullptr;
  f.newer = nullptr;
  if (!namesakes->newest) {
    std::string name = *namesakes->name;  // the key goes with the entry it names
    index().erase(name);
  }
}

static bool isUnder(const CoreNode* node, const CoreNode* within) {
  for (const CoreNode* n = node; n; n = n->Parent())
    if (n == within) return true;
  return false;
}

Node* NodeMgr::findNode(const char* name, CoreNode* within) {
  if (!name || !index_) return nullptr;
  auto found = index_->find(std::string_view(name));
  if (found == index_->end()) return nullptr;
  for (Node* node = found->second.newest; node; node = node->filing_.older)
    if (std::strcmp(node->Name(), name) == 0 && (!within || isUnder(node, within))) return node;
  return nullptr;
}
