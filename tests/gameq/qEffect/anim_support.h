// The animation module's tests: a headless platform with a game tree, the
// model store and a small scene under a world node, animation files made
// from their text description with the writer's code, the save manager, and
// frames of 100 ms on the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gcls.h"
#include "gmod.h"
#include "plat_test.h"
#include "qanim_text.h"
#include "qeff.h"
#include "qimg.h"
#include "qlist.h"
#include "qrdr.h"
#include "qutl_clock.h"
#include "qutl_path.h"
#include "qutl_save.h"
#include "qvid.h"
#include "trov_test.h"

namespace animtest {

// The bytes of the animation file a description makes.
inline std::vector<uint8_t> fileOf(const std::string& text) {
  QAnimFileImage image;
  std::string why;
  EXPECT_TRUE(qAnimFromText(text, &image, &why)) << why;
  std::vector<uint8_t> bytes;
  qEffAnimWriteFile(image, &bytes);
  return bytes;
}

class AnimTest : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    trovtest::HeadlessTest::SetUp();
    qListPoolInit(0);
    savedMode_ = qVidRenderMode;
    qVidRenderMode = 0;
    gModInit();
    ASSERT_EQ(gModStart(), 0);
    gClsInit();
    gwSetDeferredDelete(0);
    qSaveInit();
    qUtlClockReset();
    qEffInit();
    world = gwWorldNew();
    gwNodeSetName(world, "World");
    qEffAnimSetWorld(world);
  }
  void TearDown() override {
    qEffShutdown();
    qSaveShutdown();
    gClsSceneFree();
    gModShutdown();
    qImgFreeTextureDirectory();
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    qVidRenderMode = savedMode_;
    trovtest::HeadlessTest::TearDown();
  }

  // An object3d under the parent (the world when null).
  gwNode* node(const char* name, gwNode* parent = nullptr, float x = 0, float y = 0, float z = 0) {
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    gwObject3DTranslate(n, x, y, z);
    gwNodeAddChild(parent ? parent : world, n);
    return n;
  }

  void writeBytes(const std::vector<uint8_t>& bytes, const char* name = "anim.anm") {
    tree.write(std::string("game/") + name, std::string(bytes.begin(), bytes.end()));
    qEffAnimSetQbdFileName(name);
  }
  // Writes the file and loads the mission's animations; the load's result.
  int loadBytes(const std::vector<uint8_t>& bytes) {
    writeBytes(bytes);
    return qEffAnimLoadMission("anim.qrd");
  }
  int load(const std::string& text) { return loadBytes(fileOf(text)); }

  // One frame of 100 ms: the clock ticks and the runner nodes run.
  void frame(int count = 1) {
    for (int i = 0; i < count; ++i) {
      platTestAdvanceClock(100);
      qUtlClockTick();
      gwSceneRunActions();
    }
  }

  static QVec3 at(gwNode* n) {
    QVec3 p{};
    gwObject3DGetTranslate(n, &p.x, &p.y, &p.z);
    return p;
  }

  gwNode* world = nullptr;

 private:
  int savedMode_ = 0;
};

// An animation named NAME on root ROOT (object the same) whose one sequence
// holds the events; extra keys go into the definition.
inline std::string oneSequence(const std::string& events, const std::string& extra = "",
                               const std::string& root = "Door") {
  return "ANIMATIONS ( ( NAME \"door\" ROOT \"" + root + "\" OBJECT \"" + root + "\" " + extra +
         " SEQUENCES ( (NAME \"main\" EVENTS ( " + events + " )) ) ) )";
}

}  // namespace animtest
