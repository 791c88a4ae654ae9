#include "polymark/jmpimportfilter.h"

#include "frame/unit.h"
#include "hostkit/cmdstream.h"
#include "hostkit/stream.h"
#include "polymark/jmpparser.h"

KIT_UNIT("filtJmpParser", nullptr, 0);

void JmpImportFilter::importShape(BaseShape* shape, RandomAccessStream& stream) {
  target = shape;
  if (!shape) {
    unitPrint("no shape to import into\n");
  } else if (CmdStream* cmds = new CmdStream(&stream)) {
    // Never deleted: its destructor is inline, so deleting it here would hand the core
    // library's string buffers to this plug-in's allocator.
    JmpParser parser(*cmds, *shape);
    parser.run();
  }
  unitPrint("\n Import JMP is Done !!\n");
}
