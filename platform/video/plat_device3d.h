// The 3D device. For now only the description a display lists for each of its
// 3D drivers; the device itself draws nothing yet.
#pragma once

#include <cstdint>

// What a 3D driver can do, as the engine asks it when it enumerates devices
// and when it chooses a texture format.
struct PlatDevice3DCaps {
  bool hardware;  // draws through a device of its own (a driver without it is skipped)
  bool rgb;  // RGB colour model
  int depthBits;  // depth-buffer precision it offers (16 for every driver here)
  int maxTexW, maxTexH;  // 0 means "no limit given"
  bool powerOfTwo, squareOnly;  // texture size rules
  bool clampAddress;  // clamp texture addressing
  bool blendZero, blendSrcColour;  // source factor zero, destination factor source colour
  bool modulate;  // texture colour times vertex colour
  int maxStages, maxTextures;  // texture blend stages, simultaneous textures
  bool fmt565, fmt555, fmt1555, fmt4444;  // 16-bit texture formats
  char name[32], description[96];
};

// The reference device: the 3D driver every display lists first.
PlatDevice3DCaps platDevice3DReferenceCaps();
