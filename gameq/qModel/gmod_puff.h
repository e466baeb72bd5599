// The records of the particle emitters: a puffer, the key tables its
// particles share, and one particle.
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "gmod.h"

struct QPuffTexture {
  float start;  // 0..1 of the particle's life; 0 for plain textures
  QTextureEntry* texture;
};

struct QPuffColorKey {
  float red, green, blue;  // 0..255
  float alpha;  // 0..1
  float time;  // 0..1 of the particle's life
};

struct QPuffSizeKey {
  float time;
  float size;
};

// A copy of a puffer's keys, shared by the puffer and by every particle
// emitted while it was current; the last holder frees it.
struct QPuffKeys {
  std::vector<QPuffColorKey> colors;
  std::vector<QPuffSizeKey> sizes;
  int32_t refs;
};

struct QPuffer {
  uint8_t enabled = 1;
  int32_t burstCount = 1;
  uint8_t timedTextures = 0;
  std::vector<QPuffTexture> textures;
  std::vector<QPuffColorKey> colorKeys;
  std::vector<QPuffSizeKey> sizeKeys;
  uint8_t distanceDriven = 0;
  float interval = 1, invInterval = 1;
  float accumulator = 0;
  float sizeMin = 1, sizeMax = 1;
  float lifetimeMin = 1, lifetimeMax = 1;
  float startAgeMin = 0, startAgeMax = 0;
  float jitter = 0;
  float drag = 0;
  float windFactor = 1;
  float depthBias = 0;
  gwNode* node = nullptr;
  QVec3 previous{0, 0, 0};
  uint8_t hasPrevious = 0;
  QVec3 position{0, 0, 0};
  QVec3 velocity{0, 0, 0};
  QVec3 velocityOffset{0, 0, 0};
  QVec3 velocityMin{0, 0, 0}, velocityMax{0, 0, 0};
  QVec3 acceleration{0, 0, 0};
  float nearStart = 0, nearEnd = 0, nearInv = 0;
  float farStart = FLT_MAX, farEnd = FLT_MAX, farInv = 0;
  QPuffKeys* keys = nullptr;
};

struct QPuffParticle {
  QVec3 position, velocity, acceleration;
  float size;
  float age, lifetime, invLifetime;
  float nearStart, nearEnd, farStart, farEnd, nearInv, farInv;
  float drag, windFactor, depthBias;
  size_t textureCursor;
  std::vector<QPuffTexture> textures;
  QPuffKeys* keys;
  size_t colorCursor, sizeCursor;
};

// An emitter moving farther than this in one update has jumped: nothing is
// emitted along that move.
constexpr float kQPuffJump = 200.0f;
