// Named nodes in lists of children, and the manager that finds nodes by name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hostkit/geometry.h"

class Node;
class Stream;
struct NodeNamesakes;

// Where the node manager filed a registered node: the namesakes it is listed with, null
// for a node that is not registered. A copied node is not registered, so a copy starts null.
struct NodeFiledUnder {
  NodeNamesakes* namesakes = nullptr;

  NodeFiledUnder() = default;
  NodeFiledUnder(const NodeFiledUnder&) {}
  NodeFiledUnder& operator=(const NodeFiledUnder&) { return *this; }
};

// Nodes hold the name pointer they are given; they never copy or release it.
// There is no virtual destructor: nodes are unlinked and released raw, or kept.
class CoreNode {
 public:
  CoreNode();
  explicit CoreNode(const char* name);

  // A registered node is filed again under its new name (see NodeMgr).
  void initCore(const char* name);
  void setName(const char* name);
  const char* Name() const { return name_ ? name_ : ""; }

  CoreNode* Child() const { return child_; }
  // Replaces the child list with `first` and the siblings that follow it.
  void Child(CoreNode* first);
  CoreNode* Next() const { return next_; }
  CoreNode* Parent() const { return parent_; }
  // Appends `node` as the last child, in steps that do not grow with the list.
  void add(CoreNode* node);
  // Takes this node out of its parent's list.
  void del();
  int getChildCount() const;

  virtual void genAge(Stream* stream);
  virtual void genAgeNode(Stream* stream);
  virtual int getAgeNodeType();
  virtual void write(Stream* stream);
  virtual void read(Stream* stream);

 private:
  friend class NodeMgr;
  const char* name_ = nullptr;
  CoreNode* parent_ = nullptr;
  CoreNode* child_ = nullptr;
  CoreNode* next_ = nullptr;
  // The last child as this node last knew it; lastChild() says whether it still holds.
  CoreNode* lastChild_ = nullptr;
  NodeFiledUnder filedUnder_;

  CoreNode* lastChild();
};

// A node the node manager knows by name.
class Node : public CoreNode {
 public:
  Node();
  explicit Node(const char* name);

  virtual void update();
  virtual void draw();
  virtual void render();
  virtual void concat(const Matrix4f& matrix);
  virtual void concat(const SRT& srt);
  virtual void concat(const Vector3f& translation);
  virtual void concat(float x, float y, float z);
  virtual Matrix4f* getModelMatrix();

  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }

  // Not virtual, and skipped when nodes are released raw: those call NodeMgr::Del first.
  ~Node();

 private:
  friend class NodeMgr;
  uint32_t flags_ = 0;
  Matrix4f modelMatrix_;
  // The node manager's list of the namesakes, oldest to newest; valid while filed.
  Node* olderNamesake_ = nullptr;
  Node* newerNamesake_ = nullptr;
  uint64_t registration_ = 0;
};

// Live nodes filed by name: a lookup costs one hash of the name, however many nodes there
// are. A node is filed under the text its name has when it is registered and whenever
// initCore or setName gives it a name; changing the bytes behind a name pointer does not
// move it (a lookup only returns a node whose current name matches).
class NodeMgr {
 public:
  // Registers `node` as the newest; a node registered again becomes the newest.
  void add(Node* node);
  // Forgets `node`; a released node must be forgotten first.
  void Del(Node* node);
  // For programs that make and drop whole node trees in rounds (a fuzz input, a benchmark
  // round): a mark taken before a round, and every node registered since then forgotten,
  // while those nodes are still in memory.
  uint64_t mark() const { return registrations_; }
  void forgetSince(uint64_t mark);
  // The most recently registered live node named `name`, searched under `within`
  // (null: among all nodes).
  Node* findNode(const char* name, CoreNode* within);
  // Files a registered node under the name it has now; setName and initCore call it.
  void refile(Node* node);

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Index = std::unordered_map<std::string, NodeNamesakes, NameHash, std::equal_to<>>;

  void file(Node* node);
  void unfile(Node* node);
  Index& index();

  // Made on first use and never destroyed: nodes may register before this object is
  // constructed and be forgotten after it would have been destroyed.
  Index* index_ = nullptr;
  uint64_t registrations_ = 0;
};

extern NodeMgr nodeMgr;
