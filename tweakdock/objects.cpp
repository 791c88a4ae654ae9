// The object table of tweakdock: every class the host or this plug-in creates by name.
#include "frame/objectlist.h"
#include "tweakdock/atxservicefile.h"

ObjectListEntry objectList[] = {
    ObjectListEntry("AtxServiceFile", 0, newObjectOf<AtxServiceFile>),
    ObjectListEntry(),
};
