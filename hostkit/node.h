// Named nodes in lists of children, and the manager that finds nodes by name.
#pragma once

#include <cstdint>
#include <vector>

#include "hostkit/geometry.h"

class Stream;

// Nodes hold the name pointer they are given; they never copy or release it.
// There is no virtual destructor: nodes are unlinked and released raw, or kept.
class CoreNode {
 public:
  CoreNode();
  explicit CoreNode(const char* name);

  void initCore(const char* name);
  void setName(const char* name) { name_ = name; }
  const char* Name() const { return name_ ? name_ : ""; }

  CoreNode* Child() const { return child_; }
  // Replaces the child list with `first` and the siblings that follow it.
  void Child(CoreNode* first);
  CoreNode* Next() const { return next_; }
  CoreNode* Parent() const { return parent_; }
  // Appends `node` as the last child.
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
  const char* name_ = nullptr;
  CoreNode* parent_ = nullptr;
  CoreNode* child_ = nullptr;
  CoreNode* next_ = nullptr;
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
  uint32_t flags_ = 0;
  Matrix4f modelMatrix_;
};

class NodeMgr {
 public:
  void add(Node* node);
  // Forgets `node`; a released node must be forgotten first.
  void Del(Node* node);
  // For programs that make and drop whole node trees in rounds (a fuzz input, a benchmark
  // round): a mark taken before a round, and every node registered since then forgotten.
  uint64_t mark() const { return registered_; }
  void forgetSince(uint64_t mark);
  // The most recently registered live node named `name`, searched under `within`
  // (null: among all nodes).
  Node* findNode(const char* name, CoreNode* within);

 private:
  struct Entry {
    Node* node;
    uint64_t serial;  // registration order
  };
  std::vector<Entry> nodes_;
  uint64_t registered_ = 0;
};

extern NodeMgr nodeMgr;
