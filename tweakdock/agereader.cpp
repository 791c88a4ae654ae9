// Turns node lists and view descriptions into trees of AgeNode.
#include <cstdio>
#include <cstring>

#include "frame/unit.h"
#include "hostkit/module.h"
#include "hostkit/stream.h"
#include "tweakdock/agecode.h"
#include "tweakdock/agenode.h"
#include "tweakdock/agetext.h"
#include "tweakdock/atxserviceage.h"

KIT_UNIT("atxServiceAge", "tweakdock/atxserviceage", 21);

// The section opened last, until a SECTION_END clears it. A DEFERRED record stores its request id
// there.
AgeNode* currentSection = nullptr;
// Set while a group's contents are read. It lets the reader refuse a gadget outside a group and a
// group inside another.
AgeNode* currentGroup = nullptr;

namespace {

// Each open section, group or node-list entry is one level of recursion; a client that
// nests without end must not run the host out of stack.
const int kMaxDepth = 256;

const char* editorClassOf(int type) {
  switch (type) {
    case AGE_TYPE_BYTE: return "AgeNodeEditorByte";
    case AGE_TYPE_SHORT: return "AgeNodeEditorShort";
    case AGE_TYPE_INT: return "AgeNodeEditorInt";
    case AGE_TYPE_FLOAT: return "AgeNodeEditorFloat";
    case AGE_TYPE_COLOUR: return "AgeNodeColour";
    case AGE_TYPE_BITGROUP: return "AgeNodeBitGroup";
    case AGE_TYPE_STRING: return "AgeNodeString";
    case AGE_TYPE_OPTIONBOX: return "AgeNodeOptionBox";
    default: return nullptr;
  }
}

const char* placeholderWord(int type) {
  if (type == AGE_TYPE_IMAGE) return "IMAGE";
  if (type == AGE_TYPE_EMPTYIMAGE) return "EMPTYIMAGE";
  return "UNKNOWN";
}

// Type AGE_TYPE_IMAGE, name Sky and id 255 give "Editor: (IMAGE) Sky : 000000ff".
char* placeholderLabel(int type, const char* name, int id) {
  const char* format = "Editor: (%s) %s : %08x";
  // The spare 16 characters hold the eight hex digits and the terminator; the format's own
  // specifiers leave some room besides.
  size_t size = std::strlen(format) + std::strlen(placeholderWord(type)) + std::strlen(name) + 16;
  char* label = new char[size];
  std::snprintf(label, size, format, placeholderWord(type), name, static_cast<unsigned>(id));
  return label;
}

const char* gadgetRecordWord(int code) {
  if (code == AGE_BUTTON) return "BUTTON";
  if (code == AGE_VIEWER) return "VIEWER";
  return "LABEL";
}

const char* gadgetRecordClass(int code) {
  if (code == AGE_BUTTON) return "AgeNodeButton";
  if (code == AGE_VIEWER) return "AgeNodeViewer";
  return "AgeNodeLabel";
}

// Called after the name has been read, so that the message can tell which gadget is misplaced.
void requireGroup(const char* word, const char* name) {
  if (!currentGroup) unitHalt("%s: %s\nPlease properly encapsulate gadgets in a group, please fix!!", word, name);
}

void requireDepth(int depth, const char* word, const char* name) {
  // Depth counts from 0, so 255 still passes and 256 halts.
  if (depth >= kMaxDepth) unitHalt("%s: %s\nCannot nest deeper than %d levels, please fix!!", word, name, kMaxDepth);
}

// The class name must be that of an AgeNode class, as the cast is unchecked. On null,
// createEditorNode() falls back on a placeholder, while a button, viewer or label record ends its
// level.
AgeNode* allocNode(const char* className) {
  auto* node = static_cast<AgeNode*>(modMgr.Alloc(className));
  if (!node) unitPrint("cannot create %s\n", className);
  return node;
}

}  // namespace

AgeNode* createEditorNode(AtxServiceAge* service, char* name) {
  Stream& in = *service->stream;
  // Type and id are read before any node exists, because the type decides which class to create.
  int type = in.readInt();
  int id = in.readInt();
  AgeNode* node = nullptr;
  char* label = nullptr;
  if (const char* className = editorClassOf(type)) {
    node = allocNode(className);
    label = ageCopyText(name);
  }
  // Reached both for a type without an editor class and for a class that could not be created. A
  // plain AgeNode with a telling label takes its place, so the record still yields a node.
  if (!node) {
    label = placeholderLabel(type, name, id);
    node = new AgeNode(label);
  }
  node->readElement(ageCopyText(label), type, id, service);
  return node;
}

void AgeNode::readNodeList(AtxServiceAge* service) { readNodeListAt(service, 0); }

// Each NODE record is followed by the list of its children, closed by an END of its own. NODE a,
// NODE b, END, END, END gives a with the child b: the first END closes b, the second a, the third
// the top list.
void AgeNode::readNodeListAt(AtxServiceAge* service, int depth) {
  Stream& in = *service->stream;
  for (;;) {
    int code = in.readInt();
    // Each level tests failed(), so a broken connection unwinds the whole recursion instead of
    // looping on.
    if (in.failed() || code == AGE_END) return;
    if (code != AGE_NODE) continue;
    int entryId = in.readInt();
    char* name = ageReadText(in);
    int kind = in.readInt();
    requireDepth(depth, "NODE", name);
    AgeNode* entry = new AgeNode(name);
    entry->id = entryId;
    entry->type = kind;
    // Added before its children are read, so whatever arrived before a broken connection is
    // already in the tree.
    add(entry);
    entry->readNodeListAt(service, depth + 1);
  }
}

// A connection that broke inside a section or group closes neither, and a group left
// current would make every later client's first group a description error.
void AgeNode::readContents(AtxServiceAge* service) {
  readContentsAt(service, 0);
  if (!service->stream->failed()) return;
  currentSection = nullptr;
  currentGroup = nullptr;
}

void AgeNode::readContentsAt(AtxServiceAge* service, int depth) {
  Stream& in = *service->stream;
  for (;;) {
    int code = in.readInt();
    // The failure test comes first, so the value of a failed read is never handled as a record
    // code.
    if (in.failed() || !readContentRecord(service, code, depth)) return;
  }
}

// Handles one record; false when it ends this level.
bool AgeNode::readContentRecord(AtxServiceAge* service, int code, int depth) {
  Stream& in = *service->stream;
  switch (code) {
    case AGE_EDITOR: {
      char* name = ageReadText(in);
      requireGroup("EDITOR", name);
      AgeNode* editor = createEditorNode(service, name);
      editor->adoptCallOf(this);
      add(editor);
      return true;
    }
    case AGE_BUTTON:
    case AGE_VIEWER:
    case AGE_LABEL: {
      char* name = ageReadText(in);
      requireGroup(gadgetRecordWord(code), name);
      AgeNode* element = allocNode(gadgetRecordClass(code));
      if (!element) return false;
      // No type or id is read here, as createEditorNode() does for an EDITOR; the record code
      // serves as the type and the id is 0.
      element->readElement(ageCopyText(name), code, 0, service);
      element->adoptCallOf(this);
      add(element);
      return true;
    }
    case AGE_CALLBACK:
      // Kept on the node whose contents are being read, for the adoptCallOf(this) of the children
      // that follow. Children read earlier made that call before these values came, so the order
      // of records matters.
      callWait = in.readInt();
      callId = in.readInt();
      return true;
    case AGE_DEFERRED: {
      // Read before the test for a section, so that a DEFERRED outside one still leaves the stream
      // at the next record.
      int request = in.readInt();
      if (currentSection) {
        currentSection->requestId = request;
        // The request id goes to currentSection, but this group goes to the node being read; right
        // after a SECTION record the two are the same.
        groups.add(new AgeNode("tmpGroup"));
      }
      return true;
    }
    case AGE_SECTION: {
      // The open flag comes before the name on the wire, and has to be read in that order.
      bool open = in.readInt() != 0;
      char* name = ageReadText(in);
      requireDepth(depth, "SECTION", name);
      AgeNode* section = new AgeNode(name);
      section->setOpen(open);
      section->adoptCallOf(this);
      add(section);
      currentSection = section;
      // However the nested level ends, this returns true, so the enclosing level reads on after
      // the section.
      section->readContentsAt(service, depth + 1);
      return true;
    }
    case AGE_SECTION_END:
      currentSection = nullptr;
      return false;
    case AGE_GROUP: {
      char* name = ageReadText(in);
      if (currentGroup) unitHalt("GROUP: %s\nCannot embed groups, please fix!!", name);
      requireDepth(depth, "GROUP", name);
      AgeNode* group = new AgeNode(name);
      group->adoptCallOf(this);
      // Groups go into the separate groups list, whereas sections and gadgets are added to the
      // node itself.
      groups.add(group);
      // Must be set before the contents are read, since requireGroup() tests it for each gadget
      // inside.
      currentGroup = group;
      group->readContentsAt(service, depth + 1);
      return true;
    }
    case AGE_GROUP_END:
      currentGroup = nullptr;
      return false;
    case AGE_END:
      return false;
    default:
      // An unknown code uses up one int, and reading goes on at the same level.
      return true;
  }
}
