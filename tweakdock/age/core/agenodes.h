// One node class per element type; each reads its own fields after the record's framing.
#pragma once

#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/core/agevalue.h"

// The numeric editors share the base's reading of name, type and id.
class AgeNodeEditor : public AgeNode {
 public:
  AgeGadget* createGadget(int x, int y) override;
  const AgeKind* kind() override;
};

class AgeNodeEditorByte : public AgeNodeEditor {
 public:
  void readElement(char* name, int type, int id, AtxServiceAge* service) override;
  AgeValueByte* value = nullptr;
  int gadgetWidth = 0;
};

class AgeNodeEditorShort : public AgeNodeEditor {
 public:
  void readElement(char* name, int type, int id, AtxServiceAge* service) override;
  AgeValueShort* value = nullptr;
  int gadgetWidth = 0;
};

class AgeNodeEditorInt : public AgeNodeEditor {
 public:
  void readElement(char* name, int type, int id, AtxServiceAge* service) override;
  AgeValueInt* value = nullptr;
  int gadgetWidth = 0;
};

class AgeNodeEditorFloat : public AgeNodeEditor {
 public:
  void readElement(char* name, int type, int id, AtxServiceAge* service) override;
  AgeValueFloat* value = nullptr;
  int gadgetWidth = 0;
};

class AgeNodeColour : public AgeNode {
 public:
  void readElement(char* name, int type, int id, AtxServiceAge* service) override;
  AgeGadget* createGadget(int x, int y) override;
  const AgeKind* kind() override;
  AtxServiceAge* service = nullptr;
  AgeValueInt* channels[4] = {};  // R, G, B, A
};

class AgeNodeBitGroup : public AgeNode {
 public:
  void readElement(char* name, int type, int id, AtxServiceAge* service) override;
  AgeGadget* createGadget(int x, int y) override;
  const AgeKind* kind() override;
  static const int kMaxEntries = 64;
  AtxServiceAge* service = nullptr;
  int replyA = 0;
  int replyB = 0;
  int bits = 0;
  int entryCount = 0;
  int columnWidth = 0;
  AgeOptionEntry entries[kMaxEntries];  // bit mask, exclusion group (0: independent)
};

class AgeNodeString : public AgeNode {
 public:
  void readElement(char* name, int type, int id, AtxServiceAge* service) override;
  AgeGadget* createGadget(int x, int y) override;
  const AgeKind* kind() override;
  AgeValueString* value = nullptr;
};

class AgeNodeOptionBox : public AgeNode {
 public:
  void readElement(char* name, int type, int id, AtxServiceAge* service) override;
  AgeGadget* createGadget(int x, int y) override;
  const AgeKind* kind() override;
  AgeValueOption* value = nullptr;
  int gadgetWidth = 0;
};

class AgeNodeLabel : public AgeNode {
 public:
  AgeGadget* createGadget(int x, int y) override;
};

class AgeNodeButton : public AgeNode {
 public:
  void readElement(char* name, int type, int id, AtxServiceAge* service) override;
  AgeGadget* createGadget(int x, int y) override;
  AgeValueCall* value = nullptr;
  int gadgetWidth = 0;
};

class AgeNodeViewer : public AgeNode {
 public:
  void readElement(char* name, int type, int id, AtxServiceAge* service) override;
  AgeGadget* createGadget(int x, int y) override;
  AgeValue* value = nullptr;  // none unless the value type is 2 or 3
};

// The value and the described width of a numeric editor node (types 0 to 3); none and 0 for
// any other node.
AgeValue* ageNumericValueOf(AgeNode* node);
int ageNumericWidthOf(AgeNode* node);
