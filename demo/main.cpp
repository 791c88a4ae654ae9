// tweakdemo: a particle fountain drawn with SDL2 whose settings are live in the tweak
// server's editor. Without a display it runs on SDL's dummy video driver.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "demo/fountain.h"
#include "demo/placement.h"
#include "tweaklink/tweaklink.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Target length of one frame in milliseconds, which caps the loop at about 62 frames per second.
constexpr Uint32 kFrameMs = 16;

const char kUsage[] =
    "usage: tweakdemo [--server HOST[:PORT]] [--direct] [--trace] [--frames N] [--preset FILE]\n"
    "  --server   where the tweak server listens (default 127.0.0.1:1369; TWEAKLINK_SERVER, or the\n"
    "             port in KIT_TWEAK_PORT, take its place)\n"
    "  --direct   open the editor at once instead of waiting for a click in the client list\n"
    "  --trace    print every change the editor makes as 'name = value' ('name pressed' for buttons)\n"
    "  --frames   stop after N frames\n"
    "  --preset   start from the values of a preset the editor saved\n";

struct Arguments {
  tweaklink::Endpoint server;
  bool direct = false;
  bool trace = false;
  long frames = -1;  // no end
  std::string preset;
};

// Returns nullopt for an unknown option and also for a value option that comes last: with nothing
// after it, hasValue is false and the argument falls through to the final else. When an option is
// repeated, the later value wins.
std::optional<Arguments> parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--direct") {
      a.direct = true;
    } else if (arg == "--trace") {
      a.trace = true;
    } else if (arg == "--server" && hasValue) {
      std::optional<tweaklink::Endpoint> server = tweaklink::Endpoint::parse(argv[++i], a.server.port);
      if (!server) return std::nullopt;
      a.server = *server;
    } else if (arg == "--preset" && hasValue) {
      a.preset = argv[++i];
    } else if (arg == "--frames" && hasValue) {
      char* end = nullptr;
      a.frames = std::strtol(argv[++i], &end, 10);
      // strtol stops at the first character it can't use, so "12x" leaves end on the x and is
      // refused. Negative counts are refused too, because a negative value means the loop has no
      // end.
      if (*end != '\0' || a.frames < 0) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return a;
}

// Room for a window manager's frame around the window, which is not known before it opens.
constexpr int kFrameAllowance = 4;
constexpr int kCaptionAllowance = 24;

// Beside the tweak server's windows, so its client list stays in sight; smaller than the
// game's own size where the screen has no room for that (the drawing is scaled).
SDL_Window* createBesideServer() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    demo::Box place = demo::placeGameWindow({usable.x, usable.y, usable.w, usable.h}, {0, 0, kWidth, kHeight},
                                            kFrameAllowance, kCaptionAllowance);
    // A zero width means no room beside the server's windows could hold the game, so the full-size
    // centred window below is used instead.
    if (place.w > 0) return SDL_CreateWindow("fountain", place.x, place.y, place.w, place.h, 0);
  }
  return SDL_CreateWindow("fountain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
}

// A real display when there is one, else the dummy driver, so the game runs anywhere.
SDL_Window* openWindow() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    // The hint has to be set before SDL_Init runs again, since the driver is picked during that
    // call.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
  }
  return createBesideServer();
}

SDL_BlendMode blendOf(int mode) {
  switch (mode) {
    case demo::kBlendAlpha: return SDL_BLENDMODE_BLEND;
    case demo::kBlendAdd: return SDL_BLENDMODE_ADD;
    case demo::kBlendModulate: return SDL_BLENDMODE_MOD;
    default: return SDL_BLENDMODE_NONE;
  }
}

// Linear step from one colour channel to the other, with t kept in 0..1 by the caller so the
// result fits a byte. The difference is a signed int, so falling channels work: 255 to 200 at t =
// 0.5 gives 227.5, cut to 227.
Uint8 mix(Uint8 from, Uint8 to, float t) { return static_cast<Uint8>(from + (to - from) * t); }

void draw(SDL_Renderer* renderer, const demo::Fountain& fountain) {
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, 8, 8, 16, 255);
  SDL_RenderClear(renderer);
  const demo::Settings& s = fountain.settings;
  SDL_SetRenderDrawBlendMode(renderer, blendOf(s.blend));
  // A size setting of 0 still draws squares one pixel wide.
  int size = std::max<int>(1, s.size);
  bool dots = s.flags & demo::kDots;
  for (const demo::Particle& p : fountain.particles()) {
    // A particle older than its life keeps the end colour; without the cap, mix would run past it
    // and could leave the byte range.
    float t = std::min(p.age / p.life, 1.0f);
    const tweaklink::Colour& a = s.startColour;
    const tweaklink::Colour& b = s.endColour;
    SDL_SetRenderDrawColor(renderer, mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t));
    if (dots) {
      SDL_RenderDrawPoint(renderer, static_cast<int>(p.x), static_cast<int>(p.y));
    } else {
      // The square is centred on the particle: size 4 at x = 100 covers pixels 98 to 101.
      SDL_Rect r{static_cast<int>(p.x) - size / 2, static_cast<int>(p.y) - size / 2, size, size};
      SDL_RenderFillRect(renderer, &r);
    }
  }
  SDL_RenderPresent(renderer);
}

const char* statusWord(tweaklink::Status status) {
  switch (status) {
    case tweaklink::Status::connected: return "connected to";
    case tweaklink::Status::connecting: return "connecting to";
    default: return "waiting for";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Arguments> args = parse(argc, argv);
  if (!args) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  SDL_Window* window = openWindow();
  if (!window) {
    std::fprintf(stderr, "tweakdemo: no window: %s\n", SDL_GetError());
    return 1;
  }
  // No renderer (some dummy drivers have none): the fountain runs undrawn.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer) SDL_RenderSetLogicalSize(renderer, kWidth, kHeight);  // the fountain's own space

  tweaklink::Options options;
  options.server = args->server;
  options.direct = args->direct;
  options.appName = "tweakdemo fountain";
  tweaklink::Link link(options);
  demo::Fountain fountain(kWidth, kHeight);
  // The address comes from the link rather than the arguments, because the environment can take
  // the place of --server.
  fountain.describe(link, link.server());
  if (!args->preset.empty()) link.loadPreset(args->preset);
  if (args->trace) {
    link.onEdit([](const tweaklink::Edit& e) {
      if (e.pressed) std::printf("%s pressed\n", e.name.c_str());
      else std::printf("%s = %s\n", e.name.c_str(), e.text.c_str());
      // Flushed on every edit so the trace shows up at once even when stdout is a pipe or a file.
      std::fflush(stdout);
    });
  }

  // Starts empty, which equals no status, so the first pass always reports one.
  std::optional<tweaklink::Status> shown;
  std::string title;
  auto last = std::chrono::steady_clock::now();
  bool running = true;
  // With --frames 0 the body never runs and the program goes straight to the clean-up.
  while (running && (args->frames < 0 || fountain.frame < args->frames)) {
    Uint32 started = SDL_GetTicks();
    SDL_Event event;
    while (SDL_PollEvent(&event))
      if (event.type == SDL_QUIT) running = false;
    // Polled before the step and the drawing, so values applied here already count in this frame.
    link.poll();
    for (const std::string& line : link.takeErrors()) std::fprintf(stderr, "tweakdemo: %s\n", line.c_str());
    if (link.status() != shown) {
      shown = link.status();
      std::fprintf(stderr, "tweakdemo: %s the tweak server at %s:%d\n", statusWord(*shown), link.server().host.c_str(),
                   link.server().port);
    }
    if (fountain.settings.name != title) {
      title = fountain.settings.name;
      SDL_SetWindowTitle(window, title.c_str());
    }
    auto now = std::chrono::steady_clock::now();
    // A long stall counts as at most a tenth of a second: after a two-second pause the particles
    // move on by 0.1 s instead of leaping.
    float seconds = std::min(std::chrono::duration<float>(now - last).count(), 0.1f);
    last = now;
    fountain.step(seconds);
    if (renderer) draw(renderer, fountain);
    ++fountain.frame;
    Uint32 spent = SDL_GetTicks() - started;
    // Taken before the delay, so the viewer shows the time the frame's work took, not the paced
    // frame length.
    fountain.frameMs = static_cast<float>(spent);
    // The test also guards the unsigned subtraction, which would wrap to a huge delay after a slow
    // frame. A frame that took 5 ms sleeps for 11.
    if (spent < kFrameMs) SDL_Delay(kFrameMs - spent);
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
