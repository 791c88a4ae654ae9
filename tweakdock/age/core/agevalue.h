// What the editor knows of one game variable: its value and range, as text and as a slider
// position, and its own words on the connection.
#pragma once

#include <cstddef>
#include <vector>

#include "hostkit/string.h"

class AtxServiceAge;
class Stream;

// A name and two words whose meaning is the owner's: bit mask and exclusion group in a bit
// group, option value and 1 in an option list.
struct AgeOptionEntry {
  String name;
  int first = 0;
  int second = 0;
};

class AgeValue {
 public:
  AgeValue(AtxServiceAge* service, int type, int id);

  virtual float getRange();
  virtual int getCount();
  virtual int getSelected();
  virtual int getOptionValue();
  virtual float getFloat();
  virtual void setFloat(float f);
  virtual float getNormalized();
  virtual void setNormalized(float t);
  virtual int getMaxTextLength();
  virtual char* getText(int index);
  virtual void setText(char* text);
  virtual void read(Stream& stream) = 0;
  virtual void write(Stream& stream) = 0;

  // Asks the game for the current value (after AGE_FETCH_VALUE) and waits for it.
  void fetch(Stream& stream);

  static const int kTextSize = 64;
  char text[kTextSize];
  int type;
  int id;
  AtxServiceAge* service;
};

// Byte, short and int variables: all held and sent as 32-bit ints.
class AgeValueInteger : public AgeValue {
 public:
  AgeValueInteger(AtxServiceAge* service, int type, int id);

  float getRange() override;
  float getFloat() override;
  void setFloat(float f) override;
  float getNormalized() override;
  void setNormalized(float t) override;
  char* getText(int index) override;
  void setText(char* text) override;
  void read(Stream& stream) override;
  void write(Stream& stream) override;

  int value = 0;
  int minimum = 0;
  int maximum = 0;
};

class AgeValueByte : public AgeValueInteger {
 public:
  AgeValueByte(AtxServiceAge* service, int id);
};

class AgeValueShort : public AgeValueInteger {
 public:
  AgeValueShort(AtxServiceAge* service, int id);
};

class AgeValueInt : public AgeValueInteger {
 public:
  AgeValueInt(AtxServiceAge* service, int id);
};

class AgeValueFloat : public AgeValue {
 public:
  AgeValueFloat(AtxServiceAge* service, int id);

  float getRange() override;
  float getFloat() override;
  void setFloat(float f) override;
  float getNormalized() override;
  void setNormalized(float t) override;
  char* getText(int index) override;
  void setText(char* text) override;
  void read(Stream& stream) override;
  void write(Stream& stream) override;

  float value = 0;
  float minimum = 0;
  float maximum = 0;
};

class AgeValueString : public AgeValue {
 public:
  AgeValueString(AtxServiceAge* service, const char* initialText, int maxLength, int id);

  int getMaxTextLength() override;
  char* getText(int index) override;
  void setText(char* text) override;
  void read(Stream& stream) override;
  void write(Stream& stream) override;

  String textValue;
  int maxLength;

 private:
  void replaceText(const char* newText);
};

class AgeValueOption : public AgeValue {
 public:
  AgeValueOption(AtxServiceAge* service, int id);

  int getCount() override;
  int getSelected() override;
  int getOptionValue() override;
  char* getText(int index) override;
  void setText(char* text) override;
  void read(Stream& stream) override;
  void write(Stream& stream) override;

  // Appends an option; false once the list is full.
  bool addOption(char* name, int optionValue);
  // The option shown: the last whose value is the current one, else the first; -1 for none.
  int shownOption() const {
    int shown = optionCount > 0 ? 0 : -1;
    for (int i = 0; i < optionCount; ++i)
      if (options[static_cast<size_t>(i)].first == currentValue) shown = i;
    return shown;
  }

  static const int kMaxOptions = 256;
  int replyA = 0;
  int replyB = 0;
  int currentValue = 0;
  int optionCount = 0;
  int selectedIndex = 0;
  std::vector<AgeOptionEntry> options;
};

// A button's call: mode and function id, no words of its own.
class AgeValueCall : public AgeValue {
 public:
  AgeValueCall(AtxServiceAge* service, int callMode, int functionId);

  void read(Stream& stream) override;
  void write(Stream& stream) override;
};
