// The library's reader fed any bytes as the server's, cut into pieces as the network might
// cut them (the first byte chooses the piece size): nothing crashes or hangs, and every
// variable stays within what its element allows.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "tweaklink/registry.h"
#include "tweaklink/session.h"

namespace {

using namespace tweaklink;
using namespace tweaklink::detail;

struct Game {
  int speed = 5;
  std::uint8_t level = 3;
  float blend = 0.5f;
  int mode = 1;
  std::string title = "start";
  std::uint32_t flags = 0x100;  // a bit of the game's own, in no entry
  Colour tint;
  int later = 1;
  int frames = 60;
  int questions = 0;
};

// One object with every kind of element (ids 1 to 11 in order), and a child whose only
// section is deferred (its groups' elements come after).
void describe(Registry& registry, Game& game) {
  int parent = registry.addObject(0, "Obj", [&game](View& v) {
    v.section("Main", [&game](Section& s) {
      s.group("All", [&game](Group& g) {
        g.intEditor("Speed", &game.speed, 0, 10);
        g.byteEditor("Level", &game.level, 2, 9);
        g.floatEditor("Blend", &game.blend, 0.0f, 1.0f);
        g.options("Mode", &game.mode, {{"Off", 0}, {"On", 1}, {"Fast", 5}});
        g.text("Title", &game.title, 5);
        g.bits("Flags", &game.flags, {{"a", 1, 1}, {"b", 2, 1}});
        g.colour("Tint", &game.tint);
        g.intViewer("Frames", &game.frames);
        g.button("Burst", [] {});
        g.waitingButton("Load", [&game](Call& call) {
          call.askOpenFile("Load", [&game](Call& c, const std::optional<std::string>& path) {
            if (path && ++game.questions < 3)
              c.askSaveFile("Again", [](Call& last, const std::optional<std::string>&) { last.refresh(); });
          });
        });
        g.waitingButton("Rebuild", [](Call& call) { call.regenerate(); });
      });
    });
  });
  registry.addObject(parent, "Kid", [&game](View& v) {
    v.deferredSection("Later", [&game](Groups& groups) {
      groups.group("Deferred", [&game](Group& g) { g.intEditor("Later", &game.later, 0, 3); });
    });
  });
}

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = data[0] == 0 ? size : data[0];
  ++data;
  --size;
  Game game;
  Registry registry;
  describe(registry, game);
  EditorSession session(registry, "objects");
  Writer out;
  session.begin(out);
  Bytes pending;
  for (std::size_t at = 0; at <= size && !session.closed(); at += piece) {
    std::size_t n = std::min(piece, size - at);
    bool atEnd = at + n >= size;
    pending.insert(pending.end(), data + at, data + at + n);
    std::size_t used = session.process(pending.data(), pending.size(), atEnd, out);
    require(used <= pending.size());
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    out.clear();
    if (atEnd) break;
  }
  require(game.speed >= 0 && game.speed <= 10);
  require(game.level >= 2 && game.level <= 9);
  require(std::isfinite(game.blend) && game.blend >= 0.0f && game.blend <= 1.0f);
  require(game.mode == 0 || game.mode == 1 || game.mode == 5);
  require(game.title.size() <= 5);
  require((game.flags & ~3u) == 0x100u);
  require(game.later >= 0 && game.later <= 3);
  registry.takeErrors();
  return 0;
}
