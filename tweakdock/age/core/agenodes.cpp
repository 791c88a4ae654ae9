/*
 * Fills element nodes from the game's records. A readElement takes its fields from service->stream
 * in the order they were sent and makes the value objects the node keeps. The same methods run
 * when the reader only checks whether a whole record has arrived, with the stream swapped for the
 * pending bytes, so a read too many or too few would misplace every record after it. The functions
 * at the end pick a numeric editor's value and width by its type.
 */
#include "tweakdock/age/core/agenodes.h"

#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agetext.h"
#include "tweakdock/age/core/atxserviceage.h"

namespace {

// Looked up anew for each element, because the reader points service->stream at other bytes while
// it looks ahead or takes an answer.
Stream& streamOf(AtxServiceAge* service) { return *service->stream; }

// The value reads its own part first; minimum, maximum and width follow it on the wire. Separate
// statements keep that order.
template <class Value>
Value* readIntegerEditor(AtxServiceAge* service, int id, int& gadgetWidth) {
  Stream& in = streamOf(service);
  Value* value = new Value(service, id);
  value->read(in);
  value->minimum = in.readInt();
  value->maximum = in.readInt();
  gadgetWidth = in.readInt();
  return value;
}

}  // namespace

void AgeNodeEditorByte::readElement(char* name, int type_, int id_, AtxServiceAge* service) {
  AgeNode::readElement(name, type_, id_, service);
  value = readIntegerEditor<AgeValueByte>(service, id, gadgetWidth);
}

void AgeNodeEditorShort::readElement(char* name, int type_, int id_, AtxServiceAge* service) {
  AgeNode::readElement(name, type_, id_, service);
  value = readIntegerEditor<AgeValueShort>(service, id, gadgetWidth);
}

void AgeNodeEditorInt::readElement(char* name, int type_, int id_, AtxServiceAge* service) {
  AgeNode::readElement(name, type_, id_, service);
  value = readIntegerEditor<AgeValueInt>(service, id, gadgetWidth);
}

void AgeNodeEditorFloat::readElement(char* name, int type_, int id_, AtxServiceAge* service) {
  AgeNode::readElement(name, type_, id_, service);
  Stream& in = streamOf(service);
  value = new AgeValueFloat(service, id);
  value->read(in);
  value->minimum = in.readFloat();
  value->maximum = in.readFloat();
  gadgetWidth = in.readInt();
}

void AgeNodeColour::readElement(char* name, int type_, int id_, AtxServiceAge* service_) {
  AgeNode::readElement(name, type_, id_, service_);
  service = service_;
  Stream& in = streamOf(service);
  for (AgeValueInt*& channel : channels) {
    // All four channels carry the node's one id. Only the number is on the wire, so the 0 to 255
    // range is set here.
    channel = new AgeValueInt(service, id);
    channel->value = in.readInt();
    channel->minimum = 0;
    channel->maximum = 255;
  }
}

void AgeNodeBitGroup::readElement(char* name, int, int, AtxServiceAge* service_) {
  setName(name);
  service = service_;
  Stream& in = streamOf(service);
  replyA = in.readInt();
  replyB = in.readInt();
  bits = in.readInt();
  columnWidth = in.readInt();
  // A nonzero flag precedes each entry and zero ends the list: flags 1, 1, 0 give two entries.
  // Failure is tested after the flag is read, so a flag from a broken stream adds nothing.
  while (entryCount < kMaxEntries && in.readInt() != 0 && !in.failed()) {
    AgeOptionEntry& entry = entries[entryCount++];
    entry.name = String(ageReadText(in));
    entry.first = in.readInt();
    entry.second = in.readInt();
  }
}

void AgeNodeString::readElement(char* name, int, int id_, AtxServiceAge* service) {
  setName(name);
  Stream& in = streamOf(service);
  char* initial = ageReadText(in);
  int maxLength = in.readInt();
  // The id goes to the value; the node's own id field is not set here.
  value = new AgeValueString(service, initial, maxLength, id_);
  delete[] initial;  // the value holds its own copy
}

void AgeNodeOptionBox::readElement(char* name, int type_, int id_, AtxServiceAge* service) {
  AgeNode::readElement(name, type_, id_, service);
  Stream& in = streamOf(service);
  value = new AgeValueOption(service, id);
  value->read(in);
  gadgetWidth = in.readInt();
  while (value->getCount() < AgeValueOption::kMaxOptions && in.readInt() != 0 && !in.failed()) {
    char* optionName = ageReadText(in);
    int optionValue = in.readInt();
    // Compared before the option is added, while the count is still the index it will get: with
    // current value 7 and options 3 then 7, the count is 1 at the match. Of duplicates, the last
    // wins.
    if (optionValue == value->currentValue) value->selectedIndex = value->getCount();
    value->addOption(optionName, optionValue);
  }
}

void AgeNodeButton::readElement(char* name, int, int, AtxServiceAge* service) {
  setName(name);
  Stream& in = streamOf(service);
  gadgetWidth = in.readInt();
  // The caller passes the record's code and 0, so the real type and id come from the payload, and
  // must be read before the value is built from them.
  type = in.readInt();
  id = in.readInt();
  value = new AgeValueCall(service, type, id);
  value->read(in);
}

void AgeNodeViewer::readElement(char* name, int, int, AtxServiceAge* service) {
  setName(name);
  Stream& in = streamOf(service);
  type = in.readInt();
  id = in.readInt();
  if (type == AGE_TYPE_INT) value = new AgeValueInt(service, id);
  if (type == AGE_TYPE_FLOAT) value = new AgeValueFloat(service, id);
  // Other types leave the value null, and nothing more is read for them.
  if (value) value->read(in);
}

AgeValue* ageNumericValueOf(AgeNode* node) {
  // Each editor class declares its own value field, so the cast must name the exact class.
  switch (node->type) {
    case AGE_TYPE_BYTE: return static_cast<AgeNodeEditorByte*>(node)->value;
    case AGE_TYPE_SHORT: return static_cast<AgeNodeEditorShort*>(node)->value;
    case AGE_TYPE_INT: return static_cast<AgeNodeEditorInt*>(node)->value;
    case AGE_TYPE_FLOAT: return static_cast<AgeNodeEditorFloat*>(node)->value;
    default: return nullptr;
  }
}

int ageNumericWidthOf(AgeNode* node) {
  switch (node->type) {
    case AGE_TYPE_BYTE: return static_cast<AgeNodeEditorByte*>(node)->gadgetWidth;
    case AGE_TYPE_SHORT: return static_cast<AgeNodeEditorShort*>(node)->gadgetWidth;
    case AGE_TYPE_INT: return static_cast<AgeNodeEditorInt*>(node)->gadgetWidth;
    case AGE_TYPE_FLOAT: return static_cast<AgeNodeEditorFloat*>(node)->gadgetWidth;
    default: return 0;
  }
}
