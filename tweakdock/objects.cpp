// The object table of tweakdock: every class the host or this plug-in creates by name.
#include "frame/objectlist.h"

ObjectListEntry objectList[] = {
    ObjectListEntry(),
};
