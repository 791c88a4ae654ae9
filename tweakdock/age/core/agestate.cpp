// The editor's module-wide state: one of each for every service and window.
#include "tweakdock/age/core/atxserviceage.h"

AgeSectionLeaf* currentTopGadget = nullptr;
