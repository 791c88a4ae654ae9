// For a program that links tweakdock's rooms (tweakdock_rooms): modMgr makes the plug-in's
// classes by name from the rooms' own object table, so nothing of the plug-in is loaded and
// its module-wide state exists once.
#pragma once

#include "frame/objectlist.h"
#include "hostkit/module.h"

inline bool adoptTweakdockRooms() { return modMgr.adopt("tweakdock", objectList) != nullptr; }
