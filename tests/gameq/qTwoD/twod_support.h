// The 2D layer on a headless display: video open in software mode, the image
// library reading archives under game/qbd, and a scripted mouse.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "../qImage/img_support.h"
#include "../qVideo/qvid_fixture.h"
#include "qin.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qtwod.h"

namespace twodtest {

// The mouse states the next runs read, one a run; the last one stays.
inline std::deque<QInMouseState>& mouseScript() {
  static std::deque<QInMouseState> script;
  return script;
}
inline int scriptedMouse(QInMouseState* out) {
  auto& s = mouseScript();
  QInMouseState m{};
  if (!s.empty()) {
    m = s.front();
    if (s.size() > 1) s.pop_front();
  }
  if (out) *out = m;
  return 0;
}
inline QInMouseState mouseAt(int x, int y, int left = 0, int right = 0) {
  QInMouseState m{};
  m.x = x;
  m.y = y;
  m.left = left;
  m.right = right;
  return m;
}
inline void queueMouse(std::initializer_list<QInMouseState> states) {
  for (const QInMouseState& m : states) mouseScript().push_back(m);
}

class TwoDTest : public qvidtest::VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    ASSERT_EQ(open(5), 0);
    // The game sets the renderer's clip to the screen when it sets the mode.
    qRndrSetClipRect(qVidGetScreenRect());
    std::filesystem::create_directories(tree.game() / "qbd");
    qImgInit(nullptr, 0);
    qImgAddSearchPath("qbd");
    qTwoD_Init();
    qTwoDSetDoubleBuffered(true);
    mouseScript().clear();
    qTwoDSetMouseSource(&scriptedMouse);
  }
  void TearDown() override {
    qTwoDSetMouseSource(nullptr);
    mouseScript().clear();
    qImgShutdown();
    qImgEnableArchives(1);
    qUtlPathListFreeDefault();
    VideoTest::TearDown();
  }
  // The images every test may load by name.
  void writeImages(std::vector<imgtest::Item> items) {
    imgtest::writeArchive(tree.game() / "qbd" / "image.qbd", std::move(items));
    qImgOpenImagePool(1);
  }
  // One frame of 2D drawing around the group's run.
  void frame(CQTwoDInputGroup& group, float seconds = 0.02f) {
    qTwoDBeginDraw();
    group.Run(seconds);
    qTwoDEndDraw();
  }
  uint16_t back(int x, int y) { return qvidtest::pixel(qVidBackBufferDesc, x, y); }
  void clearBack(uint16_t c = 0) {
    for (int y = 0; y < qVidBackBufferDesc.height; ++y)
      for (int x = 0; x < qVidBackBufferDesc.width; ++x) qvidtest::pixel(qVidBackBufferDesc, x, y) = c;
  }
};

}  // namespace twodtest
