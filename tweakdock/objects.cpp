// The object table of tweakdock: every class the host or this plug-in creates by name.
#include "frame/objectlist.h"
#include "tweakdock/server/atxserver.h"
#include "tweakdock/server/atxservicefile.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/age/frames/agewindownodes.h"
#include "tweakdock/age/frames/agewindowpopup.h"
#include "tweakdock/age/frames/agewindowsections.h"

// Pairs each class name with the newObjectOf instance that makes that class. The name is plain
// text, so a misspelt one still compiles, while the template argument is checked and needs the
// class's header included above. A new class therefore needs both its include and a row here. The
// array states no length and closes with a default-built entry, so new rows go before that one.
// AtxServer alone has 1 as its second value; the others have 0.
ObjectListEntry objectList[] = {
    ObjectListEntry("AtxServer", 1, newObjectOf<AtxServer>),
    ObjectListEntry("AtxServiceFile", 0, newObjectOf<AtxServiceFile>),
    ObjectListEntry("AtxServiceAge", 0, newObjectOf<AtxServiceAge>),
    ObjectListEntry("AgeNodeEditorInt", 0, newObjectOf<AgeNodeEditorInt>),
    ObjectListEntry("AgeNodeEditorShort", 0, newObjectOf<AgeNodeEditorShort>),
    ObjectListEntry("AgeNodeEditorByte", 0, newObjectOf<AgeNodeEditorByte>),
    ObjectListEntry("AgeNodeEditorFloat", 0, newObjectOf<AgeNodeEditorFloat>),
    ObjectListEntry("AgeNodeColour", 0, newObjectOf<AgeNodeColour>),
    ObjectListEntry("AgeNodeBitGroup", 0, newObjectOf<AgeNodeBitGroup>),
    ObjectListEntry("AgeNodeOptionBox", 0, newObjectOf<AgeNodeOptionBox>),
    ObjectListEntry("AgeNodeLabel", 0, newObjectOf<AgeNodeLabel>),
    ObjectListEntry("AgeNodeButton", 0, newObjectOf<AgeNodeButton>),
    ObjectListEntry("AgeNodeViewer", 0, newObjectOf<AgeNodeViewer>),
    ObjectListEntry("AgeNodeString", 0, newObjectOf<AgeNodeString>),
    ObjectListEntry("AgeWindowNodes", 0, newObjectOf<AgeWindowNodes>),
    ObjectListEntry("AgeWindowSections", 0, newObjectOf<AgeWindowSections>),
    ObjectListEntry("AgeWindowPopup", 0, newObjectOf<AgeWindowPopup>),
    ObjectListEntry(),
};
