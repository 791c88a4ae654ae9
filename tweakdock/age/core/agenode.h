// The nodes that node lists and view descriptions become.
#pragma once

#include "hostkit/node.h"

class AgeGadget;
struct AgeKind;
class AtxServiceAge;
class Stream;

class AgeNode : public Node {
 public:
  AgeNode();
  explicit AgeNode(const char* name);

  // Completes the node from one record; the base keeps name, type and id and reads nothing.
  virtual void readElement(char* name, int type, int id, AtxServiceAge* service);
  // A new gadget showing this node at layout position (x, y); the caller owns it.
  virtual AgeGadget* createGadget(int x, int y);
  // The row of the element kind this node is (agekinds.h); null for a node that holds no
  // value: sections, groups, labels, buttons and viewers.
  virtual const AgeKind* kind();

  // Node-list records up to the closing AGE_END, as children of this node. False after a
  // description error: what was read is dropped and the game's connection closed.
  bool readNodeList(AtxServiceAge* service);
  // Description records up to the end of this level, into this node; false as above.
  bool readContents(AtxServiceAge* service);
  // Reads description records from `answer`, all of which is there (a fetch's answer taken
  // off the service's connection); what the game sent wrong ends the connection.
  bool readAnswer(AtxServiceAge* service, Stream& answer);

  bool isOpen() const { return (getFlags() & kOpenFlag) != 0; }
  void setOpen(bool open);

  static const unsigned kOpenFlag = 2;

  int callId = 0;
  int callWait = 0;
  int requestId = 0;
  int id = 0;
  int type = 0;
  CoreNode groups;

 private:
  void adoptCallOf(const AgeNode* parent);
  void readContentsAt(AtxServiceAge* service, int depth);
  void readNodeListAt(AtxServiceAge* service, int depth);

  friend class AgeContentReader;  // the description reader builds a level's nodes
};
