// The object table of polymark: every class the host or this plug-in creates by name.
#include "frame/objectlist.h"
#include "polymark/jmpimportfilter.h"

ObjectListEntry objectList[] = {
    ObjectListEntry("polymark", 1, newObjectOf<JmpImportFilter>),
    ObjectListEntry(),
};
