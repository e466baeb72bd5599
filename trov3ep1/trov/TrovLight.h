// A chassis's headlight parameters, from the "headlight" section of its
// definition file.
#pragma once

struct QRdrNode;

class CQLightParams {
 public:
  // Reads the section (or nothing for null); absent keys keep their values.
  void Read(QRdrNode* section);

  float lodA = 0.0f, lodB = 0.0f;
  float flareOffset[3] = {0.0f, 2.0f, -5.0f};
  float lightOffset[3] = {0.0f, 0.0f, -80.0f};
  float color[3] = {0.8f, 0.8f, 0.8f};
  float ambient = 0.5f, diffuse = 0.5f;
  float range[2] = {40.0f, 50.0f};
  unsigned char subdivide = 1;
  float lodRange[2] = {150.0f, 200.0f};
};
