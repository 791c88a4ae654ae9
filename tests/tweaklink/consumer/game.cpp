// A game that links the installed library: it describes an object and polls a few frames
// with no server to be found.
#include <tweaklink/tweaklink.h>

#include <cstdio>

extern "C" int c_side(int port);

int main() {
  tweaklink::Options options;
  options.server.port = 1;  // nobody listens there
  options.direct = true;
  tweaklink::Link link(options);
  int speed = 5;
  link.object("Obj", [&](tweaklink::View& v) {
    v.section("Main", [&](tweaklink::Section& s) {
      s.group("Motion", [&](tweaklink::Group& g) { g.intEditor("Speed", &speed, 0, 10); });
    });
  });
  for (int frame = 0; frame < 10; ++frame) link.poll();
  bool ok = link.status() != tweaklink::Status::connected && !link.editorOpen() && c_side(1);
  std::printf("%s\n", ok ? "game linked tweaklink" : "game failed");
  return ok ? 0 : 1;
}
