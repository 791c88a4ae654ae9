// Turns node lists and view descriptions into trees of AgeNode, and tells, over bytes not
// yet taken, whether all of one has arrived. Both walk the records the same way.
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/unit.h"
#include "hostkit/module.h"
#include "hostkit/socket.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agekinds.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/core/agetext.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/server/atxservicewire.h"

KIT_UNIT("atxServiceAge", "tweakdock/atxserviceage", 21);

namespace {

// Each open section, group or node-list entry is one level of recursion; a client that
// nests without end must not run the host out of stack.
const int kMaxDepth = 256;

const char* editorClassOf(int type) {
  const AgeKind* kind = ageKindOf(type);
  return kind ? kind->nodeClass : nullptr;
}

const char* placeholderWord(int type) {
  if (type == AGE_TYPE_IMAGE) return "IMAGE";
  if (type == AGE_TYPE_EMPTYIMAGE) return "EMPTYIMAGE";
  return "UNKNOWN";
}

char* placeholderLabel(int type, const char* name, int id) {
  const char* format = "Editor: (%s) %s : %08x";
  size_t size = std::strlen(format) + std::strlen(placeholderWord(type)) + std::strlen(name) + 16;
  char* label = new char[size];
  std::snprintf(label, size, format, placeholderWord(type), name, static_cast<unsigned>(id));
  return label;
}

bool isElement(int code) { return code == AGE_EDITOR || code == AGE_BUTTON || code == AGE_VIEWER || code == AGE_LABEL; }

const char* recordWord(int code) {
  switch (code) {
    case AGE_EDITOR: return "EDITOR";
    case AGE_BUTTON: return "BUTTON";
    case AGE_VIEWER: return "VIEWER";
    case AGE_LABEL: return "LABEL";
    case AGE_SECTION: return "SECTION";
    case AGE_GROUP: return "GROUP";
    default: return "NODE";
  }
}

const char* gadgetRecordClass(int code) {
  if (code == AGE_BUTTON) return "AgeNodeButton";
  if (code == AGE_VIEWER) return "AgeNodeViewer";
  return "AgeNodeLabel";
}

// A node made from a game's records is reached through its tree only. Its name is the
// game's choice, and one such as "AtxServer" or "AgeWindowNodes" must never be found as
// one of the server's windows, so the node manager forgets it at once.
AgeNode* unlisted(AgeNode* node) {
  if (node) nodeMgr.Del(node);
  return node;
}

AgeNode* allocNode(const char* className) {
  auto* node = static_cast<AgeNode*>(modMgr.Alloc(className));
  if (!node) unitPrint("cannot create %s\n", className);
  return unlisted(node);
}

// ---- What each record carries and the rules of nesting, for the reader and the look alike.

// The fields of a description record after its code, up to what an element's node reads
// itself; an editor's type and id follow only once its name was let through. Names are
// kept in this module's memory, or read over.
struct RecordFields {
  char* name = nullptr;
  int first = 0;   // section: open flag; callback: wait flag; deferred: request id
  int second = 0;  // callback: function id
};

char* readName(Stream& in, bool keep) {
  if (keep) return ageReadText(in);
  String none;
  in.readStringInto(none);
  return nullptr;
}

RecordFields readFields(Stream& in, int code, bool keepName) {
  RecordFields fields;
  switch (code) {
    case AGE_EDITOR:
    case AGE_BUTTON:
    case AGE_VIEWER:
    case AGE_LABEL:
    case AGE_GROUP: fields.name = readName(in, keepName); break;
    case AGE_SECTION:
      fields.first = in.readInt();
      fields.name = readName(in, keepName);
      break;
    case AGE_CALLBACK:
      fields.first = in.readInt();
      fields.second = in.readInt();
      break;
    case AGE_DEFERRED: fields.first = in.readInt(); break;
    default: break;
  }
  return fields;
}

struct EditorHead {
  int type = 0;
  int id = 0;
};

EditorHead readEditorHead(Stream& in) {
  EditorHead head;
  head.type = in.readInt();
  head.id = in.readInt();
  return head;
}

// Makes the node of an editor record whose type and id were just read; a type with no
// class gets a placeholder that says what it was.
AgeNode* createEditorNode(AtxServiceAge* service, char* name, EditorHead head) {
  AgeNode* node = nullptr;
  char* label = name;  // the node keeps the name it was given
  if (const char* className = editorClassOf(head.type)) node = allocNode(className);
  if (!node) {
    label = placeholderLabel(head.type, name, head.id);
    delete[] name;
    node = unlisted(new AgeNode(label));
  }
  node->readElement(label, head.type, head.id, service);
  return node;
}

// A node-list entry: id, name, kind.
struct NodeFields {
  int id = 0;
  char* name = nullptr;
  int kind = 0;
};

NodeFields readNodeFields(Stream& in, bool keepName) {
  NodeFields fields;
  fields.id = in.readInt();
  fields.name = readName(in, keepName);
  fields.kind = in.readInt();
  return fields;
}

enum class Rule { kKept, kOutsideGroup, kGroupInGroup, kTooDeep };

Rule nestingRule(int code, bool groupOpen, int depth) {
  if (isElement(code)) return groupOpen ? Rule::kKept : Rule::kOutsideGroup;
  if (code == AGE_GROUP && groupOpen) return Rule::kGroupInGroup;
  if ((code == AGE_GROUP || code == AGE_SECTION || code == AGE_NODE) && depth >= kMaxDepth) return Rule::kTooDeep;
  return Rule::kKept;
}

// A description error stops the reading of this game's description; the caller drops what
// was read and the game's connection.
void reportError(AgeReaderState& state, Rule rule, int code, const char* name) {
  const char* word = recordWord(code);
  switch (rule) {
    case Rule::kOutsideGroup:
      unitPrint("%s: %.900s\nPlease properly encapsulate gadgets in a group, please fix!!\n", word, name);
      break;
    case Rule::kGroupInGroup: unitPrint("GROUP: %.900s\nCannot embed groups, please fix!!\n", name); break;
    case Rule::kTooDeep:
      unitPrint("%s: %.900s\nCannot nest deeper than %d levels, please fix!!\n", word, name, kMaxDepth);
      break;
    case Rule::kKept: return;
  }
  state.broken = true;
}

// ---- The walk of one description record, for the reader and the look alike

// Takes what follows the code of one description record, applies the nesting rules and
// tells `walker` what the record is. False when the record ends the level it is in.
// A walker offers kKeepsNames, fieldsTaken, groupOpen, depth, broken, editor, element,
// callback, deferred, section, group and levelEnd.
template <class Walker>
bool walkContentRecord(Stream& in, int code, Walker& walker) {
  RecordFields fields = readFields(in, code, Walker::kKeepsNames);
  if (!walker.fieldsTaken()) return false;
  Rule rule = nestingRule(code, walker.groupOpen(), walker.depth());
  if (rule != Rule::kKept) {
    walker.broken(rule, code, fields.name);
    return false;
  }
  switch (code) {
    case AGE_EDITOR: walker.editor(fields.name, readEditorHead(in)); return true;
    case AGE_BUTTON:
    case AGE_VIEWER:
    case AGE_LABEL: return walker.element(code, fields.name);
    case AGE_CALLBACK: walker.callback(fields.first, fields.second); return true;
    case AGE_DEFERRED: walker.deferred(fields.first); return true;
    case AGE_SECTION: walker.section(fields.name, fields.first != 0); return true;
    case AGE_GROUP: walker.group(fields.name); return true;
    case AGE_SECTION_END:
    case AGE_GROUP_END:
    case AGE_END: walker.levelEnd(code); return false;
    default: return true;
  }
}

// ---- Looking over records not yet taken

// What the look made: a heap of its own, emptied as soon as one record is looked over.
class LookMemory {
 public:
  LookMemory() : saved_(gsys.currentHeap) { gsys.useHeap(heap()); }
  ~LookMemory() {
    gsys.useHeap(saved_);
    gsys.getHeap(heap())->reset();
  }
  LookMemory(const LookMemory&) = delete;
  LookMemory& operator=(const LookMemory&) = delete;

 private:
  // Room for the largest element there can be: 256 options of the longest name.
  static int heap() {
    static const int index = gsys.addHeap("ageLookAhead", size_t(512) << 20);
    return index;
  }
  int saved_;
};

// An element's payload is its node class's to read. To see whether all of it has come, a
// node made for the look reads it from the look and is forgotten. False when no node of
// the class could be made.
bool lookOverPayload(AtxServiceAge* service, PendingBytes& look, const char* className, int type, int id) {
  LookMemory memory;
  auto* node = static_cast<AgeNode*>(modMgr.Alloc(className));
  if (!node) return false;
  Stream* connection = service->stream;
  service->stream = &look;
  char none[] = "";
  node->readElement(none, type, id, service);
  service->stream = connection;
  nodeMgr.Del(node);
  return true;
}

enum class Seen { kNeedMore, kRecord, kLast };

Seen seenOf(PendingBytes& look, const AgeScan& scan) {
  if (look.ranOut()) return Seen::kNeedMore;
  // A bad count fails the read too: the reader stops right there.
  if (look.failed() || scan.depth < 0) return Seen::kLast;
  return Seen::kRecord;
}

// Counts the levels a description record opens and closes, and looks over an element's
// payload, without keeping anything.
class ContentLook {
 public:
  static const bool kKeepsNames = false;
  ContentLook(AtxServiceAge* service, PendingBytes& look, AgeScan& scan)
      : service_(service), look_(look), scan_(scan) {}

  bool fieldsTaken() const { return !look_.ranOut() && !look_.failed(); }
  bool groupOpen() const { return scan_.groupOpen; }
  int depth() const { return scan_.depth; }
  void broken(Rule, int, const char*) { last_ = true; }
  void editor(char*, EditorHead head) {
    // Without a class the reader makes a placeholder that reads nothing.
    if (!look_.failed() && editorClassOf(head.type))
      lookOverPayload(service_, look_, editorClassOf(head.type), head.type, head.id);
  }
  bool element(int code, char*) {
    if (lookOverPayload(service_, look_, gadgetRecordClass(code), code, 0)) return true;
    --scan_.depth;  // an element that cannot be made ends its level
    return false;
  }
  void callback(int, int) {}
  void deferred(int) {}
  void section(char*, bool) { ++scan_.depth; }
  void group(char*) {
    ++scan_.depth;
    scan_.groupOpen = true;
  }
  void levelEnd(int code) {
    if (code == AGE_GROUP_END) scan_.groupOpen = false;
    --scan_.depth;
  }
  Seen seen() const { return last_ ? Seen::kLast : seenOf(look_, scan_); }

 private:
  AtxServiceAge* service_;
  PendingBytes& look_;
  AgeScan& scan_;
  bool last_ = false;
};

Seen lookOverContentRecord(AtxServiceAge* service, PendingBytes& look, AgeScan& scan) {
  ContentLook walker(service, look, scan);
  walkContentRecord(look, look.readInt(), walker);
  return walker.seen();
}

Seen lookOverNodeRecord(PendingBytes& look, AgeScan& scan) {
  int code = look.readInt();
  if (code == AGE_NODE) readNodeFields(look, false);
  if (look.ranOut() || look.failed()) return seenOf(look, scan);
  if (code == AGE_NODE) {
    if (nestingRule(code, false, scan.depth) != Rule::kKept) return Seen::kLast;
    ++scan.depth;
  }
  if (code == AGE_END) --scan.depth;
  return seenOf(look, scan);
}

// Judges an answer waited for inside a user action: the records of a fetch reply.
class RecordsAnswer : public WholeAnswer {
 public:
  RecordsAnswer(AtxServiceAge* service, bool nodeList) : service_(service) {
    AgeReaderState& state = service->readerState();
    known_ = state.scan;
    scan_.nodeList = nodeList;
    scan_.groupOpen = state.group != nullptr;
  }
  int whole(TcpStream& connection, const std::vector<uint8_t>& taken) override {
    // A message the poll found whole: its records are what follows its head.
    if (known_.whole) return known_.end - known_.recordsStart;
    PendingBytes look(&connection.flag, &connection, &taken, scan_.offset);
    return ageRecordsArrived(service_, look, scan_) ? scan_.end : 0;
  }

 private:
  AtxServiceAge* service_;
  AgeScan known_;
  AgeScan scan_;
};

// Reads a node list or description: on a connection, once all of it has arrived (waiting
// inside a user action for at most the read timeout in all) and from the bytes taken off
// for it; from any other stream directly.
template <class Read>
void readWhole(AtxServiceAge* service, bool nodeList, Read read) {
  TcpStream* connection = connectionOf(service->stream);
  if (!connection) {
    read();
    return;
  }
  RecordsAnswer judge(service, nodeList);
  std::vector<uint8_t> answer;
  bool whole = takeWholeAnswer(*connection, judge, answer);
  service->restartLook();
  PendingBytes taken(&connection->flag, nullptr, &answer, 0);
  service->stream = &taken;
  read();
  service->stream = connection;
  // What the connection did not bring, or brought wrong (a bad count), ends it.
  if (!whole || taken.failed()) closeConnection(*connection);
}

// A description error drops what was read of it and the game's connection; a connection
// that broke keeps what was read, and leaves neither a section nor a group current (a group
// left current would make the game's next group a description error).
bool endReading(AtxServiceAge* service, AgeNode* root) {
  AgeReaderState& state = service->readerState();
  if (state.broken) {
    root->Child(nullptr);
    root->groups.Child(nullptr);
    state = AgeReaderState{};
    service->breakConnection();
    return false;
  }
  if (service->stream->failed()) {
    state.section = nullptr;
    state.group = nullptr;
  }
  return true;
}

}  // namespace

// With the reader, since the reader is what finds most of what a game cannot go on after.
void AtxServiceAge::breakConnection() {
  if (TcpStream* connection = connectionOf(stream)) closeConnection(*connection);
  else if (stream) stream->close();
  state = 0;
  if (caller) {
    caller->locked = false;
    caller->state = 0;
  }
  markGone();
}

bool ageRecordsArrived(AtxServiceAge* service, PendingBytes& look, AgeScan& scan) {
  for (;;) {
    AgeScan next = scan;
    Seen seen = scan.nodeList ? lookOverNodeRecord(look, next) : lookOverContentRecord(service, look, next);
    if (seen == Seen::kNeedMore) {
      scan.needed = look.needed();
      return false;
    }
    scan = next;
    scan.offset = look.position();
    scan.needed = 0;
    if (seen == Seen::kLast) {
      scan.whole = true;
      scan.end = look.position();
      return true;
    }
  }
}

bool AgeNode::readNodeList(AtxServiceAge* service) {
  readWhole(service, true, [&] { readNodeListAt(service, 0); });
  return endReading(service, this);
}

void AgeNode::readNodeListAt(AtxServiceAge* service, int depth) {
  Stream& in = *service->stream;
  AgeReaderState& state = service->readerState();
  for (;;) {
    int code = in.readInt();
    if (in.failed() || code == AGE_END) return;
    if (code != AGE_NODE) continue;
    NodeFields fields = readNodeFields(in, true);
    Rule rule = nestingRule(code, false, depth);
    if (rule != Rule::kKept) {
      reportError(state, rule, code, fields.name);
      return;
    }
    AgeNode* entry = unlisted(new AgeNode(fields.name));
    entry->id = fields.id;
    entry->type = fields.kind;
    add(entry);
    entry->readNodeListAt(service, depth + 1);
    if (state.broken) return;
  }
}

// Builds the nodes of one level of a description as the walk goes; a section or group
// is read to its end before the walk goes on.
class AgeContentReader {
 public:
  static const bool kKeepsNames = true;  // already this module's copies
  AgeContentReader(AtxServiceAge* service, AgeNode* level, int depth)
      : service_(service), state_(service->readerState()), level_(level), depth_(depth) {}

  // A short read shows in the level's loop.
  bool fieldsTaken() const { return true; }
  bool groupOpen() const { return state_.group != nullptr; }
  int depth() const { return depth_; }
  void broken(Rule rule, int code, const char* name) { reportError(state_, rule, code, name); }
  void editor(char* name, EditorHead head) { adopt(createEditorNode(service_, name, head)); }
  bool element(int code, char* name) {
    AgeNode* node = allocNode(gadgetRecordClass(code));
    if (!node) return false;
    node->readElement(name, code, 0, service_);
    adopt(node);
    return true;
  }
  void callback(int wait, int function) {
    level_->callWait = wait;
    level_->callId = function;
  }
  void deferred(int request) {
    if (!state_.section) return;
    state_.section->requestId = request;
    level_->groups.add(unlisted(new AgeNode("tmpGroup")));
  }
  void section(char* name, bool open) {
    AgeNode* node = unlisted(new AgeNode(name));
    node->setOpen(open);
    adopt(node);
    state_.section = node;
    node->readContentsAt(service_, depth_ + 1);
  }
  void group(char* name) {
    AgeNode* node = unlisted(new AgeNode(name));
    node->adoptCallOf(level_);
    level_->groups.add(node);
    state_.group = node;
    node->readContentsAt(service_, depth_ + 1);
  }
  void levelEnd(int code) {
    if (code == AGE_SECTION_END) state_.section = nullptr;
    if (code == AGE_GROUP_END) state_.group = nullptr;
  }

 private:
  void adopt(AgeNode* child) {
    child->adoptCallOf(level_);
    level_->add(child);
  }

  AtxServiceAge* service_;
  AgeReaderState& state_;
  AgeNode* level_;
  int depth_;
};

bool AgeNode::readContents(AtxServiceAge* service) {
  readWhole(service, false, [&] { readContentsAt(service, 0); });
  return endReading(service, this);
}

bool AgeNode::readAnswer(AtxServiceAge* service, Stream& answer) {
  Stream* connection = service->stream;
  service->stream = &answer;
  readContentsAt(service, 0);
  service->stream = connection;
  TcpStream* tcp = connectionOf(connection);
  if (answer.failed() && tcp) closeConnection(*tcp);
  return endReading(service, this);
}

void AgeNode::readContentsAt(AtxServiceAge* service, int depth) {
  Stream& in = *service->stream;
  AgeContentReader walker(service, this, depth);
  for (;;) {
    int code = in.readInt();
    if (in.failed() || !walkContentRecord(in, code, walker) || service->readerState().broken) return;
  }
}
