// A particle fountain whose every setting is live in the tweak server's editor.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tweaklink/tweaklink.h"

namespace demo {

enum Flag : std::uint32_t {
  kBounce = 1,
  kWind = 2,
  kSquares = 4,  // with kDots: the two shapes, one at a time
  kDots = 8,
};

enum BlendMode { kBlendNone = 0, kBlendAlpha = 1, kBlendAdd = 2, kBlendModulate = 3 };

struct Particle {
  float x, y, vx, vy, age, life;
};

struct Settings {
  float emitterX = 0.5f;  // of the window's width and height
  float emitterY = 0.9f;
  std::int16_t spread = 25;  // degrees either side of straight up
  float speed = 420.0f;      // pixels per second
  std::int32_t rate = 600;   // particles per second
  float lifetime = 2.5f;     // seconds
  std::int32_t maxParticles = 6000;
  float gravity = 380.0f;
  float wind = 60.0f;
  std::uint32_t flags = kBounce | kSquares;
  tweaklink::Colour startColour{255, 220, 90, 255};
  tweaklink::Colour endColour{200, 40, 20, 0};
  std::uint8_t size = 4;
  int blend = kBlendAdd;
  std::string name = "fountain";
};

class Fountain {
 public:
  Fountain(int width, int height);

  void step(float seconds);
  void burst(int count);
  // Describes the fountain's object and view on the link; settings files go through the
  // file service of `server`.
  void describe(tweaklink::Link& link, const tweaklink::Endpoint& server);

  const std::vector<Particle>& particles() const { return particles_; }
  int width() const { return width_; }
  int height() const { return height_; }

  Settings settings;
  // Shown in the editor's viewers.
  float frameMs = 0;
  std::int32_t frame = 0;

 private:
  void emit();
  void trim();
  void newLook();
  std::string saveText() const;
  void loadText(const std::string& text);

  int width_;
  int height_;
  std::vector<Particle> particles_;
  float owed_ = 0;  // particles due but not yet emitted
  std::mt19937 random_{1369};
  tweaklink::Endpoint server_;
};

}  // namespace demo
