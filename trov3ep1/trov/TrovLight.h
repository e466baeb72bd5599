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

#include "SceneNode.h"

struct gwNode;

// A Trov's headlight: a point light with a flare model under a "spotlight"
// node mounted on the torso, faded in and out. Made only in Direct3D mode.
class CQSpotlight : public CQSceneNode {
 public:
  static constexpr float kFadeRate = -5.0f;
  static constexpr float kSnapLow = 0.05f, kSnapHigh = 0.95f;

  // Null outside Direct3D rendering mode.
  static CQSpotlight* Create(gwNode* mount, const CQLightParams* params);
  ~CQSpotlight() override;

  bool SetActive(bool on) override;
  // The target becomes 1 or 0; at once unless deferred (a later Fade gets there).
  void SetOn(bool on, bool deferred);
  void SetIntensity(float i);
  void Fade(float dt);
  // The distance factor from the squared distance to the viewer (while on).
  void UpdateLod(float distanceSq);
  // Moves under another mount (null: none), at an offset (null: zero).
  void AttachTo(gwNode* mount, const float* offset);
  void Detach(float dt);
  void Reattach(float dt);
  CQSceneNode* GetFlareHolder() { return &flare; }

  uint8_t on = 0;
  float fadeRate = kFadeRate;
  float intensity = 0.0f;
  float target = 0.0f;
  CQSceneNode mountHolder;
  CQSceneNode flare;
  CQSceneLight* light = nullptr;
  float lodFactor = 1.0f;
  gwNode* savedMount = nullptr;
  const CQLightParams* params = nullptr;

 private:
  CQSpotlight(gwNode* mount, const CQLightParams* params, gwNode* flareNode);
  void ApplyLight();
};
