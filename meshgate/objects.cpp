// The object table of meshgate: every class the host or this plug-in creates by name.
#include "frame/objectlist.h"
#include "meshgate/filtkmbparser.h"

ObjectListEntry objectList[] = {
    ObjectListEntry("meshgate", 1, newObjectOf<KmbImportFilter>),
    ObjectListEntry(),
};
