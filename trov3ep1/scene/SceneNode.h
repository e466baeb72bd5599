// The game's wrappers of engine scene nodes: a node, a world, a camera with
// its window and world, a window with its rectangles, and a light.
#pragma once

#include <cstdint>

struct gwNode;
class CQTwoDObject;

class CQSceneNode {
 public:
  explicit CQSceneNode(gwNode* n = nullptr) : node(n) {}
  CQSceneNode(const CQSceneNode&) = delete;
  CQSceneNode& operator=(const CQSceneNode&) = delete;
  virtual ~CQSceneNode() = default;
  // Adds a child to the node; false without a node or when the graph refuses.
  virtual bool AddChild(gwNode* child);
  virtual bool IsActive();
  virtual bool SetActive(bool on);

  gwNode* node;
};

// The world wrapper.
class CQSceneSequence : public CQSceneNode {
 public:
  explicit CQSceneSequence(gwNode* world);  // adopts
  explicit CQSceneSequence(const char* name);  // creates
  // The node is left alone: the scene owns it.
  ~CQSceneSequence() override = default;
  bool AddLight(class CQSceneLight* light);
  bool RemoveLight(class CQSceneLight* light);
};

class CQSceneWindow : public CQSceneNode {
 public:
  explicit CQSceneWindow(gwNode* window);  // adopts
  explicit CQSceneWindow(const char* name);  // creates
  void SetRects(const int32_t current[4], const int32_t reference[4]);

  int32_t rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int32_t reference[4] = {0, 0, 0, 0};
  uint8_t scaled = 0;
  float scaleX = 1.0f, scaleY = 1.0f, inverseScaleX = 1.0f, inverseScaleY = 1.0f;

 private:
  void WriteBack();
};

class CQSceneCamera : public CQSceneNode {
 public:
  // Adopts a camera; a missing wrapper is made from the camera's own window or world.
  CQSceneCamera(gwNode* camera, CQSceneWindow* window, CQSceneSequence* world);
  CQSceneCamera(const char* name, CQSceneWindow* window, CQSceneSequence* world);
  ~CQSceneCamera() override;

  void SetWindow(CQSceneWindow* w);
  void SetWorld(CQSceneSequence* w);
  // Brings the camera up to date and sets it up for model drawing.
  void Render();
  virtual void RenderPass();
  void SetOverlay(int on);

  CQSceneWindow* window = nullptr;
  CQSceneSequence* world = nullptr;
  int32_t overlayOn = 0;
  int32_t hardwareRender = 0;

 private:
  void Finish();
  bool ownsWindow = false, ownsWorld = false;
};

class CQSceneLight : public CQSceneNode {
 public:
  explicit CQSceneLight(const char* name);
  explicit CQSceneLight(gwNode* light) : CQSceneNode(light) {}
  ~CQSceneLight() override;
  int32_t owned = 0;
};

// The green-filter overlay object the camera wrapper switches.
CQTwoDObject* SceneGreenFilterOverlay();
