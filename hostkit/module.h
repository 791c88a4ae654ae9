// Loads plug-ins and creates objects by class name through their object tables.
#pragma once

#include <cstdint>
#include <string>
#include <deque>
#include <vector>

struct ObjectListEntry;

class ModuleMgr {
 public:
  struct Module {
    std::string name;
    void* handle;
    const ObjectListEntry* table;
    void* (*newObject)(const char*);  // null for an adopted table
  };

  // Folder the plug-ins are loaded from (lib<name>.so inside it; <name>.dll on Windows).
  void setPluginDir(const std::string& dir) { pluginDir_ = dir; }
  const std::string& pluginDir() const { return pluginDir_; }

  // Loads plug-in `name` (or returns the one already loaded); null with a console line on failure.
  const Module* load(const char* name);
  // Takes the program's own object table as plug-in `name`, for a program that links a
  // plug-in's code instead of loading it: its module-wide state then exists once. Later loads
  // of `name` find it. Null when another table or a loaded plug-in has that name already.
  const Module* adopt(const char* name, const ObjectListEntry* table);
  // A new object from the first loaded plug-in, in load order, whose table makes one.
  void* Alloc(const char* className);
  // From now on Alloc makes no object of `className`, as if no plug-in had the class (a
  // program that runs without some objects, such as a fuzz program without windows).
  void withhold(const char* className) { withheld_.emplace_back(className); }
  const std::deque<Module>& modules() const { return modules_; }

 private:
  std::string pluginDir_;
  std::deque<Module> modules_;
  std::vector<std::string> withheld_;
};

extern ModuleMgr modMgr;
