#include "hostkit/node.h"

#include <cstring>
#include <vector>

NodeMgr nodeMgr;

CoreNode::CoreNode() : name_("CoreNode") {}
CoreNode::CoreNode(const char* name) : name_(name) {}

void CoreNode::initCore(const char* name) { setName(name); }

void CoreNode::setName(const char* name) {
  // Set before refile, which compares the new name with the one the node is filed under.
  name_ = name;
  if (filedUnder_.namesakes) nodeMgr.refile(static_cast<Node*>(this));  // only NodeMgr::add files a node
}

void CoreNode::Child(CoreNode* first) {
  child_ = first;
  lastChild_ = first;
  for (CoreNode* n = first; n; n = n->next_) {
    n->parent_ = this;
    lastChild_ = n;
  }
}

// A list may be shared (a tree's root takes its twin's children with Child) and its nodes
// moved to other parents, so the remembered last child is taken only while it still names
// this node as its parent and ends the list; anything else since then is found by a walk.
CoreNode* CoreNode::lastChild() {
  if (child_ && lastChild_ && lastChild_->parent_ == this && !lastChild_->next_) return lastChild_;
  CoreNode* last = child_;
  while (last && last->next_) last = last->next_;
  lastChild_ = last;
  return last;
}

void CoreNode::add(CoreNode* node) {
  if (!node || node == this) return;
  node->del();
  CoreNode* last = lastChild();
  node->parent_ = this;
  node->next_ = nullptr;
  (last ? last->next_ : child_) = node;
  lastChild_ = node;
}

void CoreNode::del() {
  if (!parent_) return;
  CoreNode* before = nullptr;
  for (CoreNode** link = &parent_->child_; *link; before = *link, link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      if (parent_->lastChild_ == this) parent_->lastChild_ = before;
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
// Multiplied on the right, so for column vectors the new matrix acts before those already
// gathered. The other overloads all end here.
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
  // Unfiled before it gets a new number, since its place in the list depends on the old one.
  if (node->filedUnder_.namesakes) unfile(node);
  node->registration_ = ++registrations_;
  file(node);
}

void NodeMgr::Del(Node* node) {
  if (node && node->filedUnder_.namesakes) unfile(node);
}

void NodeMgr::refile(Node* node) {
  NodeNamesakes* now = node->filedUnder_.namesakes;
  if (!now || *now->name == node->Name()) return;
  unfile(node);
  file(node);
}

// Into the list of its current name, after every namesake registered before it: nearly
// always a new node, which goes last at once.
void NodeMgr::file(Node* node) {
  // Walks back past namesakes with higher numbers. A node registered third, renamed into a list
  // holding 1 and 5, ends up between them, so a rename does not make it the newest.
  auto [at, made] = index().try_emplace(node->Name());
  NodeNamesakes& namesakes = at->second;
  // Keys of an unordered_map stay where they are when the table grows, so this pointer holds until
  // the entry is erased.
  if (made) namesakes.name = &at->first;
  Node* before = namesakes.newest;
  Node* after = nullptr;
  while (before && before->registration_ > node->registration_) {
    after = before;
    before = before->olderNamesake_;
  }
  node->filedUnder_.namesakes = &namesakes;
  node->olderNamesake_ = before;
  node->newerNamesake_ = after;
  if (before) before->newerNamesake_ = node;
  if (after) after->olderNamesake_ = node;
  else namesakes.newest = node;
}

void NodeMgr::unfile(Node* node) {
  NodeNamesakes* namesakes = node->filedUnder_.namesakes;
  Node* older = node->olderNamesake_;
  Node* newer = node->newerNamesake_;
  if (older) older->newerNamesake_ = newer;
  if (newer) newer->olderNamesake_ = older;
  else namesakes->newest = older;
  node->filedUnder_.namesakes = nullptr;
  node->olderNamesake_ = nullptr;
  node->newerNamesake_ = nullptr;
  if (!namesakes->newest) {
    std::string name = *namesakes->name;  // the key goes with the entry it names
    index().erase(name);
  }
}

// Each name's newest holders, down to the first registered before the mark.
void NodeMgr::forgetSince(uint64_t mark) {
  if (!index_) return;
  // Gathered first, because unfile erases an entry that becomes empty and would break the loop
  // over the index. With a mark of 7, nodes from registration 8 on are taken.
  std::vector<Node*> since;
  for (auto& [name, namesakes] : *index_)
    for (Node* node = namesakes.newest; node && node->registration_ > mark; node = node->olderNamesake_)
      since.push_back(node);
  for (Node* node : since) unfile(node);
}

// A node counts as under itself, so findNode can return `within`.
static bool isUnder(const CoreNode* node, const CoreNode* within) {
  for (const CoreNode* n = node; n; n = n->Parent())
    if (n == within) return true;
  return false;
}

Node* NodeMgr::findNode(const char* name, CoreNode* within) {
  if (!name || !index_) return nullptr;
  // Looks up by a view of the text, without building a std::string.
  auto found = index_->find(std::string_view(name));
  if (found == index_->end()) return nullptr;
  for (Node* node = found->second.newest; node; node = node->olderNamesake_)
    if (std::strcmp(node->Name(), name) == 0 && (!within || isUnder(node, within))) return node;
  return nullptr;
}
