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
    // Left allocated, as the host expects of its filters: it stays on the heap the host
    // runs the import on, with the import's other records.
    JmpParser parser(*cmds, *shape);
    parser.run();
  }
  unitPrint("\n Import JMP is Done !!\n");
}
