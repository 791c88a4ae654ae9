/*
 * Moves the particles and publishes the settings that drive them. Each step emits what the rate
 * owes, trims the pool to its cap, moves what is left and drops what has expired. The callbacks
 * registered by describe work on the same settings and pool, so a change shows in the next step or
 * draw. They hold the fountain's address, which must therefore stay valid while the link can call
 * them. Part of the settings also travels as text, where saveText and loadText must agree on the
 * key names.
 */
#include "demo/fountain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace demo {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kBurst = 400;
// Size of the buffer for a loaded settings file, and so the most that is parsed. The nine short
// lines of saveText fit well within it.
constexpr int kMaxFileBytes = 4096;

using tweaklink::Bit;
using tweaklink::Call;
using tweaklink::Colour;
using tweaklink::Group;
using tweaklink::Groups;
using tweaklink::Option;
using tweaklink::Section;
using tweaklink::View;

}  // namespace

Fountain::Fountain(int width, int height) : width_(width), height_(height) {}

void Fountain::emit() {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // Screen y grows downwards, so -90 degrees is straight up; a spread of 25 gives angles from -115
  // to -65.
  float angle = (unit(random_) * settings.spread - 90.0f) * kPi / 180.0f;
  // Half to full speed: a setting of 420 gives 210 to 420 pixels per second.
  float speed = settings.speed * (0.75f + 0.25f * unit(random_));
  // 0.6 to 1.0 of the set lifetime, so 2.5 gives 1.5 to 2.5 seconds. The floor keeps life above
  // zero, because drawing divides by it.
  float life = std::max(0.05f, settings.lifetime * (0.8f + 0.2f * unit(random_)));
  particles_.push_back(Particle{settings.emitterX * width_, settings.emitterY * height_, std::cos(angle) * speed,
                                std::sin(angle) * speed, 0.0f, life});
}

void Fountain::trim() {
  // A negative cap counts as zero; converted directly to an unsigned type it would become huge and
  // nothing would be trimmed.
  std::size_t most = static_cast<std::size_t>(std::max(settings.maxParticles, 0));
  // New particles are appended, so the front holds the oldest: 6400 particles with a cap of 6000
  // lose the first 400.
  if (particles_.size() > most)
    particles_.erase(particles_.begin(), particles_.end() - static_cast<std::ptrdiff_t>(most));
}

void Fountain::burst(int count) {
  for (int i = 0; i < count; ++i) emit();
  trim();
}

void Fountain::step(float seconds) {
  // The fraction is carried to the next step. A rate of 600 over 0.016 s owes 9.6: nine are
  // emitted and 0.6 stays owed. Without the carry, a low rate with short frames would emit
  // nothing.
  owed_ += settings.rate * seconds;
  int due = static_cast<int>(owed_);
  owed_ -= static_cast<float>(due);
  for (int i = 0; i < due; ++i) emit();
  trim();
  float wind = settings.flags & kWind ? settings.wind : 0.0f;
  for (Particle& p : particles_) {
    // Velocity changes before position, so this step's move already includes gravity and wind.
    p.vy += settings.gravity * seconds;
    p.vx += wind * seconds;
    p.x += p.vx * seconds;
    p.y += p.vy * seconds;
    p.age += seconds;
    // Putting the particle back on the floor keeps it from being found below it again and flipped
    // twice. It keeps 60% of its vertical speed: 300 down becomes 180 up.
    if ((settings.flags & kBounce) && p.y > height_) {
      p.y = static_cast<float>(height_);
      p.vy = -p.vy * 0.6f;
    }
  }
  // remove_if keeps the order of the survivors, which trim relies on to find the oldest at the
  // front.
  particles_.erase(
      std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.life; }),
      particles_.end());
}

void Fountain::newLook() {
  // Drawn as int and then narrowed, since the standard distribution does not accept 8-bit types.
  std::uniform_int_distribution<int> channel(0, 255);
  auto any = [&] { return static_cast<std::uint8_t>(channel(random_)); };
  // Only the hues are random; alpha still runs from 255 to 0, so particles keep fading out.
  settings.startColour = Colour{any(), any(), any(), 255};
  settings.endColour = Colour{any(), any(), any(), 0};
}

std::string Fountain::saveText() const {
  std::ostringstream out;
  const Settings& s = settings;
  // Emitter position, particle cap, colours and name are not saved. Size goes through int because
  // a uint8_t would be written as a character.
  out << "rate " << s.rate << "\ngravity " << s.gravity << "\nwind " << s.wind << "\nspeed " << s.speed << "\nspread "
      << s.spread << "\nlifetime " << s.lifetime << "\nsize " << int(s.size) << "\nblend " << s.blend << "\nflags "
      << s.flags << "\n";
  return out.str();
}

// Lines of "name value"; names it does not know, and values that do not read, are skipped.
void Fountain::loadText(const std::string& text) {
  std::istringstream in(text);
  std::string key;
  double value = 0;
  while (in >> key >> value) {
    Settings& s = settings;
    // The limits repeat those of the editors in describe, so change both together. Clamping
    // happens before narrowing: a spread of 70000 becomes 180 instead of overflowing 16 bits.
    if (key == "rate") s.rate = static_cast<std::int32_t>(std::clamp(value, 0.0, 5000.0));
    if (key == "gravity") s.gravity = static_cast<float>(std::clamp(value, -1000.0, 1000.0));
    if (key == "wind") s.wind = static_cast<float>(std::clamp(value, -500.0, 500.0));
    if (key == "speed") s.speed = static_cast<float>(std::clamp(value, 0.0, 900.0));
    if (key == "spread") s.spread = static_cast<std::int16_t>(std::clamp(value, 0.0, 180.0));
    if (key == "lifetime") s.lifetime = static_cast<float>(std::clamp(value, 0.1, 10.0));
    if (key == "size") s.size = static_cast<std::uint8_t>(std::clamp(value, 1.0, 16.0));
    if (key == "blend") s.blend = static_cast<int>(std::clamp(value, 0.0, 3.0));
    // 15 is the four Flag bits together, 1 + 2 + 4 + 8.
    if (key == "flags") s.flags = static_cast<std::uint32_t>(std::clamp(value, 0.0, 15.0));
  }
}

void Fountain::describe(tweaklink::Link& link, const tweaklink::Endpoint& server) {
  // Kept because the save and load callbacks open their files after describe has returned.
  server_ = server;
  Settings& s = settings;
  link.object("fountain", [this, &s](View& v) {
    v.section("Emitter", [this, &s](Section& section) {
      section.group("Position", [&s](Group& g) {
        g.floatEditor("Emitter x", &s.emitterX, 0.0f, 1.0f, 250);
        g.floatEditor("Emitter y", &s.emitterY, 0.0f, 1.0f, 250);
        g.shortEditor("Spread", &s.spread, 0, 180, 250);
        g.floatEditor("Speed", &s.speed, 0.0f, 900.0f, 250);
      });
      section.group("Flow", [this, &s](Group& g) {
        g.intEditor("Rate", &s.rate, 0, 5000, 250);
        g.floatEditor("Lifetime", &s.lifetime, 0.1f, 10.0f, 250);
        // Trims at once, so a lowered cap does not wait for the next step.
        g.intEditor("Max particles", &s.maxParticles, 100, 20000, 250).afterChange([this] { trim(); });
        g.button("Burst", [this] { burst(kBurst); });
      });
    });
    v.section("World", [&s](Section& section) {
      section.group("Forces", [&s](Group& g) {
        g.floatEditor("Gravity", &s.gravity, -1000.0f, 1000.0f, 250);
        g.floatEditor("Wind", &s.wind, -500.0f, 500.0f, 250);
        g.bits("Flags", &s.flags,
               {Bit{"Bounce", kBounce, 0}, Bit{"Wind", kWind, 0}, Bit{"Squares", kSquares, 1}, Bit{"Dots", kDots, 1}});
      });
    });
    v.section("Looks", [this, &s](Section& section) {
      section.group("Colours", [this, &s](Group& g) {
        g.colour("Start colour", &s.startColour);
        g.colour("End colour", &s.endColour);
        g.waitingButton("New look", [this](Call& call) {
          newLook();
          call.regenerate();  // the editor shows the new colours
        });
      });
      section.group("Drawing", [&s](Group& g) {
        g.byteEditor("Size", &s.size, 1, 16, 250);
        g.options("Blend mode", &s.blend,
                  {Option{"None", kBlendNone}, Option{"Blend", kBlendAlpha}, Option{"Add", kBlendAdd},
                   Option{"Modulate", kBlendModulate}});
        g.text("Name", &s.name, 24);
        g.label("The name is the window's title");
      });
    });
    // Built only when opened, from the numbers of that moment.
    v.deferredSection("Live", [this, &s](Groups& groups) {
      groups.group("Now", [this, &s](Group& g) {
        g.floatViewer("Frame ms", &frameMs);
        g.intViewer("Particles", [this] { return static_cast<int>(particles_.size()); });
        g.intViewer("Frame", &frame);
        g.intEditor("Rate", &s.rate, 0, 5000, 250);
        g.waitingButton("Calm down", [&s](Call& call) {
          // Integer halving: 600 becomes 300, and 1 becomes 0, which stops emission.
          s.rate /= 2;
          call.refresh();  // the section comes again, with the halved rate
        });
      });
    });
    v.section("Settings", [this](Section& section) {
      section.group("Workstation files", [this](Group& g) {
        g.waitingButton("Save settings", [this](Call& call) {
          call.askSaveFile("Save fountain settings", [this](Call&, const std::optional<std::string>& path) {
            if (!path) return;
            tweaklink::WorkstationFile file;
            std::string text = saveText();
            // The first operation that fails skips the rest. Closing counts too, so a failed close
            // is reported as a failed save.
            if (!file.open(server_, *path, tweaklink::WorkstationFile::Access::write) ||
                !file.write(text.data(), text.size()) || !file.close())
              std::fprintf(stderr, "tweakdemo: cannot save %s: %s\n", path->c_str(), file.error().c_str());
          });
        });
        g.waitingButton("Load settings", [this](Call& call) {
          call.askOpenFile("Load fountain settings", [this](Call& c, const std::optional<std::string>& path) {
            if (!path) return;
            tweaklink::WorkstationFile file;
            std::string text(kMaxFileBytes, '\0');
            if (!file.open(server_, *path, tweaklink::WorkstationFile::Access::read)) {
              std::fprintf(stderr, "tweakdemo: cannot load %s: %s\n", path->c_str(), file.error().c_str());
              return;
            }
            // Cuts the zero filler after the bytes read, so that loadText sees only file content.
            text.resize(file.read(text.data(), text.size()));
            file.close();
            loadText(text);
            // Answers through c, the call that brought the path, not the button's earlier call.
            c.regenerate();
          });
        });
      });
    });
  });
}

}  // namespace demo
