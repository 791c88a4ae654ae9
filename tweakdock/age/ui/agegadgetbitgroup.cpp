/*
 * Draws a group of flags as check boxes and edits them in one word, node->bits. boxOffset() places
 * the boxes for both drawing and hit testing, so a change of layout belongs there. A press goes
 * through mouseDown() to toggle(), which changes only the word in the node; the result 1 then asks
 * the caller to have it sent, which is the work of commit().
 */
#include "tweakdock/age/ui/agegadgetbitgroup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/frames/agewire.h"
#include "tweakdock/server/sharedresources.h"
#include "tweakdock/server/treeviewgadget.h"

AgeGadgetBitGroup::AgeGadgetBitGroup(int x_, int y_, char* name, AgeNodeBitGroup* node_)
    : AgeGadget(x_, y_, name), node(node_) {
  int count = node->entryCount;
  int rows = std::min(count, kRowsPerColumn);
  // Rounds up to whole columns and keeps one for an empty group: 8 entries give 7 / 8 + 1 = 1, and
  // 9 give 8 / 8 + 1 = 2.
  int columns = std::max(count - 1, 0) / kRowsPerColumn + 1;
  // The 10 pixels of margin count once, not per column: a described width of 120 gives two columns
  // 110 * 2 + 10 = 230.
  width = (ageDescribedWidth(node->columnWidth, Name()) - 10) * columns + 10;
  height = rows * (ageLineHeight() + 4) + 32;
}

POINT AgeGadgetBitGroup::boxOffset(int entry) const {
  // Entries run down, then across: entry 9 is in column 1, row 1, so its box starts 8 + 110 = 118
  // pixels in.
  int column = entry / kRowsPerColumn;
  int row = entry % kRowsPerColumn;
  return POINT{8 + column * kColumnPitch, 16 + row * (ageLineHeight() + 4)};
}

void AgeGadgetBitGroup::draw(HDC dc, int x_, int y_) {
  int lineHeight = ageLineHeight();
  drawFrame(dc, x_ + 4, y_ + 4, width - 6, height - 8, penHighlight, penShadow);
  ageGroupCaption(dc, x_, y_, Name());
  for (int i = 0; i < node->entryCount; ++i) {
    const AgeOptionEntry& entry = node->entries[i];
    POINT box = boxOffset(i);
    int bx = x_ + box.x;
    int by = y_ + box.y;
    drawFrame(dc, bx, by, lineHeight, lineHeight, penBlack, penBlack);
    // An entry may cover several bits and is ticked only when all of them are set: mask 6 is
    // ticked for bits 7, not for bits 2.
    if ((node->bits & entry.first) == entry.first) ageIcon(dc, bx - 1, by, iconTick);
    ageText(dc, bx + 20, by, entry.name.text());
  }
}

int AgeGadgetBitGroup::mouseDown(HDC dc, int x_, int y_, bool down) {
  if (!down) return 0;
  int lineHeight = ageLineHeight();
  for (int i = 0; i < node->entryCount; ++i) {
    POINT box = boxOffset(i);
    int bx = x + box.x;
    int by = y + box.y;
    int nameWidth = ageTextWidth(dc, node->entries[i].name.text());
    if (bx < x_ && x_ < bx + lineHeight - 4 + nameWidth && by < y_ && y_ < by + lineHeight) {
      toggle(i);
      return 1;
    }
  }
  return 0;
}

void AgeGadgetBitGroup::toggle(int entry) {
  const AgeOptionEntry& chosen = node->entries[entry];
  int mask = chosen.first;
  int group = chosen.second;
  if (group == 0) {
    node->bits = (node->bits & mask) == 0 ? node->bits | mask : node->bits & ~mask;
    return;
  }
  // The whole group is cleared before the chosen mask is set, so pressing a chosen entry again
  // leaves it chosen. With masks 1, 2 and 4 in one group and bits 10, pressing 4 gives 8 | 4 = 12;
  // bit 8, outside the group, stays.
  for (int i = 0; i < node->entryCount; ++i)
    if (node->entries[i].second == group) node->bits &= ~node->entries[i].first;
  node->bits |= mask;
}

void AgeGadgetBitGroup::commit() {
  // On this return the changed bits stay in the node, neither sent nor repainted.
  if (!ageStreamOf(node->service) || ageEditWaits(this)) return;
  ageSendEdit(node, node->service, this);
  invalidate();
}

AgeNode* AgeGadgetBitGroup::element() { return node; }
