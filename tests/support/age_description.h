// Builders for what a game sends: node lists and view descriptions in their record order.
#pragma once

#include <string>

#include "tests/support/age_script_stream.h"
#include "tweakdock/age/core/agecode.h"

namespace age {

// The open flag goes before the name here, while the other named records except node put the name
// right after the tag. No record carries a total length, so a field added, dropped or moved shifts
// everything queued after it.
inline void section(ScriptStream& s, int open, const std::string& name) {
  s.putInt(AGE_SECTION).putInt(open).putString(name);
}
inline void group(ScriptStream& s, const std::string& name) { s.putInt(AGE_GROUP).putString(name); }
// Only the part shared by both editor kinds; the caller must append the value, range and width at
// once to complete the record.
inline void editorHeader(ScriptStream& s, const std::string& name, int type, int id) {
  s.putInt(AGE_EDITOR).putString(name).putInt(type).putInt(id);
}
// With the name "hp" this queues 34 bytes: tag 4, count 4, text 2, type and id 8, four ints 16.
inline void intEditor(ScriptStream& s, const std::string& name, int type, int id, int value, int minimum, int maximum,
                      int width) {
  editorHeader(s, name, type, id);
  s.putInts({value, minimum, maximum, width});
}
// The type is fixed because value and limits go out as float bit patterns; width stays an int.
inline void floatEditor(ScriptStream& s, const std::string& name, int id, float value, float minimum, float maximum,
                        int width) {
  editorHeader(s, name, AGE_TYPE_FLOAT, id);
  s.putFloat(value).putFloat(minimum).putFloat(maximum).putInt(width);
}
inline void label(ScriptStream& s, const std::string& name) { s.putInt(AGE_LABEL).putString(name); }
inline void button(ScriptStream& s, const std::string& name, int width, int mode, int function) {
  s.putInt(AGE_BUTTON).putString(name).putInts({width, mode, function});
}
// Unlike in editorHeader, the id precedes the name.
inline void node(ScriptStream& s, int id, const std::string& name, int kind) {
  s.putInt(AGE_NODE).putInt(id).putString(name).putInt(kind);
}

}  // namespace age
