// The scene command table: matching rules, the model-building scratch and
// its limits, node and light words, and a small world built by a script and
// drawn to a golden image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gcls.h"
#include "gmod.h"
#include "golden_support.h"
#include "interp_support.h"
#include "pixel_support.h"
#include "qinterp_parse.h"
#include "qrndr.h"
#include "qutl_clock.h"
#include "qvid.h"
#include "trov_test.h"

using interptest::RecordingInterp;
using interptest::printed;
using interptest::saw;

namespace {

constexpr int kW = 64, kH = 48;
constexpr uint16_t kSky = 0x9E9F;

// The renderer and the scene modules keep global state, so each test brings them up from the start
// and takes them down again. TearDown goes in the reverse order of SetUp: the scene first, then
// the models, then the renderer, and the base fixture last.
class SceneWords : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Both values are globals outside the fixture; they are saved here and put back in TearDown so
    // that later tests in the same process do not see them changed.
    savedFrame_ = qVidFrameCount;
    savedMode_ = qVidRenderMode;
    qVidRenderMode = 0;
    qVidFrameCount = 1000;
    pixels_.assign(kW * kH, kSky);
    trovtest::use565();
    qRndrInit();
    qRndrBindFlags(nullptr, -1);
    QVidRect rect{0, 0, kW, kH};
    // The last argument is the row length in bytes: 64 pixels of two bytes each make 128.
    qRndrSetTarget(pixels_.data(), &rect, 16, kW * 2);
    qRndrOpen();
    qRndrHseOpen(kH);
    gModInit();
    ASSERT_EQ(gModStart(), 0);
    gClsInit();
    gwSetDeferredDelete(1);
    qUtlClockReset();
  }
  void TearDown() override {
    gClsSceneFree();
    gModShutdown();
    qRndrHseClose();
    qRndrShutdown();
    qVidFrameCount = savedFrame_;
    qVidRenderMode = savedMode_;
    HeadlessTest::TearDown();
  }
  // The return values are ignored; a line that fails shows up in the interpreter's failed list or
  // in the printed text.
  void run(RecordingInterp& in, const std::vector<const char*>& lines) {
    for (const char* l : lines) in.ExecuteLine(l);
  }
  void render(gwNode* camera) {
    QVidRect rect{0, 0, kW, kH};
    qRndrSetTarget(pixels_.data(), &rect, 16, kW * 2);
    // Refilling with the same number of pixels does not reallocate the vector, so the pointer
    // given to the renderer just above stays valid.
    pixels_.assign(kW * kH, kSky);
    gwSceneRunActions();
    gwCameraRender(camera, 0, 1);
    ++qVidFrameCount;
  }
  std::vector<uint16_t> pixels_;
  uint32_t savedFrame_ = 0;
  int savedMode_ = 0;
};

TEST_F(SceneWords, ModelFromScriptHasOneRedTriangle) {
  RecordingInterp in;
  // The words build on state left by earlier ones: the material is set before the polygon begins,
  // and vertices and UV pairs are collected between Begin and End.
  run(in, {"ModelNew tri Solid", "MatlNew", "MatlFaceColor 255 0 0", "ModelPolygonBegin",
           "ModelPolygonVertex 0 0 0", "ModelPolygonVertex 1 0 0", "ModelPolygonVertex 0 1 0",
           "ModelPolygonUV 0 0", "ModelPolygonUV 1 0", "ModelPolygonUV 0 1", "ModelPolygonEnd"});
  gwNode* n = gwListFindByName(kGwListAll, "tri");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(in.currentNode, n);
  EXPECT_EQ(n->classType, kGwClassObject3D);
  ASSERT_NE(n->model, nullptr);
  EXPECT_EQ(n->model->kind, 0u);
  ASSERT_EQ(n->model->polygonCount, 1);
  ASSERT_NE(in.scratch->interned, nullptr);
  EXPECT_FLOAT_EQ(in.scratch->interned->color[0], 255.0f);
  EXPECT_FLOAT_EQ(in.scratch->interned->color[1], 0.0f);
  // The colour is kept as 0 to 255 and also packed into 16 bits as 5-6-5: full red is 31 << 11,
  // which is 0xF800.
  EXPECT_EQ(in.scratch->interned->packedColor, 0xF800);
  EXPECT_TRUE(in.failed.empty());

  run(in, {"ModelNew wall FacadeWall"});
  ASSERT_NE(in.currentNode, nullptr);
  EXPECT_EQ(in.currentNode->model->kind, 1u);
}

TEST_F(SceneWords, ModelScratchLimitsAreRefused) {
  RecordingInterp in;
  const int before = gwListCount(kGwListAll);
  // The first line has no name and the second no kind. Both must be refused before a node is made,
  // so the node count and the current node stay as they were.
  run(in, {"ModelNew", "ModelNew lonely"});  // no kind word: nothing is built
  EXPECT_EQ(gwListCount(kGwListAll), before);
  EXPECT_EQ(in.failed.size(), 2u);
  EXPECT_EQ(in.currentNode, nullptr);

  in.failed.clear();
  run(in, {"ModelNew many Solid", "MatlNew", "ModelPolygonBegin"});
  // Twelve are offered and ten are kept, for vertices and UV pairs alike. The vertices for i = 10
  // and 11 are refused and not written over the last slot, so slot 9 still has x = 9.
  for (int i = 0; i < 12; ++i) {
    const std::string v = "ModelPolygonVertex " + std::to_string(i) + " 0 " + std::to_string(i * i);
    in.ExecuteLine(v.c_str());
    in.ExecuteLine("ModelPolygonUV 0 0");
  }
  EXPECT_EQ(in.scratch->vertexCount, kInterpPolygonVertices);
  EXPECT_EQ(in.scratch->uvCount, kInterpPolygonVertices);
  EXPECT_EQ(in.failed.size(), 4u);  // two vertices and two pairs too many
  EXPECT_FLOAT_EQ(in.scratch->vertices[9].x, 9.0f);
}

// Some words match on a leading part only, so one word can be the beginning of another. These
// cases pin down which handler takes the line when two could.
TEST_F(SceneWords, MatchingRules) {
  RecordingInterp in;
  // CameraSetRotation and the CameraSetRotate used in the world script below share "CameraSetRot",
  // the 12 characters that are compared.
  run(in, {"NewCamera cam", "CameraSetRotation 0.1 0.2 0.3"});  // first 12 characters
  gwNode* cam = gwListFindByName(kGwListAll, "cam");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(in.currentNode, cam);
  auto* cd = static_cast<gwCameraData*>(cam->classData);
  EXPECT_FLOAT_EQ(cd->rotation.y, 0.2f);

  // Making a new object also makes it the current node, so the camera has to be found again before
  // a camera word can be used on it.
  run(in, {"NewObject3D flat", "FindNode cam", "CameraSetHorizonXZ flat"});
  EXPECT_EQ(cd->flatHorizon, gwListFindByName(kGwListAll, "flat"));
  EXPECT_EQ(cd->horizon, nullptr);  // not taken for CameraSetHorizon

  run(in, {"NewObject3D glass", "Object3DSetOpacity 0.25", "Object3DSetOpacityIsSet 1"});
  int on = 0;
  float opacity = -1;
  gwObject3DGetOpacityIsSet(in.currentNode, &on);
  gwObject3DGetOpacity(in.currentNode, &opacity);
  EXPECT_EQ(on, 1);
  // Had the shorter word taken the second line as well, the opacity would now be 1.
  EXPECT_FLOAT_EQ(opacity, 0.25f);  // Object3DSetOpacity did not take the second line

  // A fraction is scaled to a byte and cut off, 0.5 * 255 = 127.5 giving 127, while 200 is stored
  // as it is.
  run(in, {"NodeSetOverrideAmbientValue 0.5"});
  EXPECT_EQ(gwNodeGetOverrideAmbientValue(in.currentNode), 127);
  run(in, {"NodeSetOverrideAmbientValue 200"});
  EXPECT_EQ(gwNodeGetOverrideAmbientValue(in.currentNode), 200);

  printed().clear();
  // A word that no handler takes ends in a BadCommand message. The rows marked false are taken
  // without any output, even though nothing useful follows from them.
  struct Quiet {
    const char* line;
    bool bad;  // ends as "BadCommand"
  } quiet[] = {
      {"GlobalWindRandomAccel 1 2", true},  // not a wind command with two arguments
      {"AddClutterTemplates", false},
      {"Anything", true},
      {"Iwhatever 1 2", false},
      {"SEQNothing 1", false},
      {"SetNothing 1", true},
      {"mixedCase", true},
      {"Zebra", true},
  };
  for (const Quiet& q : quiet) {
    printed().clear();
    in.ExecuteLine(q.line);
    // For a line without a blank, find returns npos and substr then keeps the whole line as the
    // word.
    const std::string word = std::string(q.line).substr(0, std::string(q.line).find(' '));
    if (q.bad)
      EXPECT_TRUE(saw("BadCommand (" + word + "): " + q.line)) << q.line;
    else
      EXPECT_TRUE(printed().empty()) << q.line;
  }
}

// The order of the lines matters: up to PrintTree there is no current node, and that is what each
// of those messages depends on. NewWorld then supplies one.
TEST_F(SceneWords, CurrentNodeWordsAndFailures) {
  RecordingInterp in;
  run(in, {"LightSetStatic on"});
  EXPECT_TRUE(saw("LightSetStatic Failed: no current node"));
  EXPECT_EQ(in.failed, std::vector<std::string>{"LightSetStatic"});

  run(in, {"AddChild nobody"});
  EXPECT_TRUE(saw("AddChild nobody FAILED because current node is NULL"));
  run(in, {"FindNode ghost"});
  EXPECT_TRUE(saw("FindNode ghost: FAILED"));
  run(in, {"Object3DSetScroll on 1 2"});
  // The message is built from the parsed arguments, not from the typed text: "on 1 2" comes back
  // as "ON 1.0 2.0".
  EXPECT_TRUE(saw("Object3DSetScroll ON 1.0 2.0 Failed: current_node is NULL"));
  run(in, {"PrintTree"});
  EXPECT_TRUE(saw("No current node"));

  // The table checks a word's argument count and the class of the current node. One argument is
  // too few for the fog range, and a world, class 2, is refused where a window, class 3, is
  // needed.
  run(in, {"NewWorld w", "WorldSetFogRange 10", "WindowBuffer 1"});
  EXPECT_TRUE(saw("Interp: keyword [WorldSetFogRange] requires (2) args, found (1) args"));
  EXPECT_TRUE(saw("Interp: keyword [WindowBuffer] has node [w] of class=2, expected=3"));
  // The near distance alone is changed from 10 to 20, so the range read back is 20 to 200 with the
  // far end kept.
  run(in, {"WorldSetFogRange 10 200", "WorldSetFogRangeNear 20", "WorldGetFogRange", "WorldSetFogState exponential",
           "WorldSetFogColor 0.5 0.25 1", "WorldGetFogColor"});
  EXPECT_TRUE(saw("Fog Range: [w] [ 20.00, 200.00 ]"));
  EXPECT_TRUE(saw("Fog Color: [w] [ 0.50, 0.25 1.00 ]"));
  int32_t state = 0;
  gwWorldGetFogState(in.currentNode, &state);
  EXPECT_EQ(state, 2);

  // kid is the current node after it is created, so parent is found again first; otherwise
  // AddChild would act on kid itself.
  run(in, {"NewObject3D parent", "NewObject3D kid", "FindNode parent", "AddChild kid", "PrintChildren",
           "Object3DTranslate 1 2 3", "Object3DGetTranslate", "PrintNodeCount kid"});
  EXPECT_TRUE(saw("  kid"));
  EXPECT_TRUE(saw("parent --> ( 1.00 2.00 3.00 )"));
  EXPECT_TRUE(saw("Node count for kid = 1"));

  printed().clear();
  run(in, {"NewCamera eye", "NodeDump"});
  EXPECT_TRUE(saw("node eye is Active"));
  EXPECT_TRUE(saw("world = none"));
  EXPECT_TRUE(saw("zone_set = false"));

  run(in, {"DeleteTree parent"});
  EXPECT_EQ(gwListFindByName(kGwListAll, "parent"), nullptr);
}

// There are two ways to scroll. Object3DSetScroll gives the node its own step action, while
// Object3DSetScrollAlways enters it in a shared list, which one extra node named ScrollAlways
// steps for all its members.
TEST_F(SceneWords, ScrollingNodes) {
  RecordingInterp in;
  run(in, {"ModelNew belt Solid", "MatlNew", "ModelPolygonBegin", "ModelPolygonVertex 0 0 0",
           "ModelPolygonVertex 1 0 0", "ModelPolygonVertex 0 1 0", "ModelPolygonEnd", "Object3DSetScroll on 0.5 0.25"});
  gwNode* belt = gwListFindByName(kGwListAll, "belt");
  ASSERT_NE(belt, nullptr);
  EXPECT_EQ(belt->action, CQScrollAlwaysList::StepNode);
  EXPECT_FLOAT_EQ(belt->model->uScrollSpeed, 0.5f);
  run(in, {"Object3DSetScroll off"});
  EXPECT_EQ(belt->action, nullptr);

  run(in, {"Object3DSetScrollAlways on 1 0"});
  EXPECT_EQ(qInterpScrollAlways.Count(), 1);
  gwNode* stepper = gwListFindByName(kGwListAll, "ScrollAlways");
  ASSERT_NE(stepper, nullptr);
  EXPECT_EQ(stepper->action, CQScrollAlwaysList::StepAll);
  belt->model->scrollStamp = 5;
  // With false, the list only clears the stamps of its models. With true, further down, it also
  // empties itself and gives up its action node.
  qInterpScrollAlways.Reset(false);  // the next frame scrolls them again
  EXPECT_EQ(belt->model->scrollStamp, 0u);
  gClsSceneInit();  // the action node is freed only while the scene is set up
  qInterpScrollAlways.Reset(true);
  EXPECT_EQ(qInterpScrollAlways.Count(), 0);
  // The deferred deletes have to be flushed before the lookup, or the freed node could still be
  // found by name.
  gwListFlushDeletes();
  EXPECT_EQ(gwListFindByName(kGwListAll, "ScrollAlways"), nullptr);

  in.currentNode = nullptr;
  EXPECT_FALSE(qInterpScrollAlways.Add(nullptr, 1, 1, true));
  run(in, {"NewObject3D bare"});
  EXPECT_FALSE(qInterpScrollAlways.Add(in.currentNode, 1, 1, false));  // no model
}

// A missing archive is reported twice: as a printed message and through the failure hook, which
// gets the command word only.
TEST_F(SceneWords, ArchiveWordsReportFailures) {
  RecordingInterp in;
  run(in, {"GameQReadQBDFile missing.qbd"});
  EXPECT_TRUE(saw("GameQReadQBDFile missing.qbd FAILED"));
  EXPECT_EQ(in.failed, std::vector<std::string>{"GameQReadQBDFile"});
}

// A small world built entirely by a script: ground, a red pyramid, a lamp
// and a camera, drawn at 64 x 48.
TEST_F(SceneWords, ScriptBuiltWorldMatchesGoldenImage) {
  // MatlFaceColor holds until it is set again, so the ground is finished before the red is chosen
  // for the pyramid. Translate and rotate act on the pyramid because it is still the current node.
  // %PEAK% becomes 12, the height of the tip. The camera stands at z = -70 and the pyramid at z =
  // -100, both at x = 100, so they are 30 units apart. The field of view, 90 by 67.5, has the same
  // 4:3 shape as the 64 x 48 window.
  tree.write("game/world.gs",
             "# a small world\n"
             "NewWorld world1\n"
             "WorldExtents 200 -200\n"
             "WorldPartition 100 -100\n"
             "WorldPartitionInclusionTolerance 1 1\n"
             "LightNew sun\n"
             "LightSetDirectedSource\n"
             "LightSetOrientation -50 30 0\n"
             "LightSetColor 1 1 1\n"
             "LightSetAmbient 0.35\n"
             "LightSetDiffuse 0.65\n"
             "FindNode world1\n"
             "WorldAddLight sun\n"
             "MatlNew\n"
             "MatlFaceColor 60 140 60\n"
             "ModelNew ground Solid\n"
             "ModelPolygonBegin\n"
             "ModelPolygonVertex 0 0 0\n"
             "ModelPolygonVertex 200 0 0\n"
             "ModelPolygonVertex 200 0 -200\n"
             "ModelPolygonVertex 0 0 -200\n"
             "ModelPolygonEnd\n"
             "SetIntersectSurface on\n"
             "set PEAK 12\n"
             "MatlFaceColor 230 40 30\n"
             "ModelNew pyramid Solid\n"
             "ModelPolygonBegin\nModelPolygonVertex -5 0 5\nModelPolygonVertex 5 0 5\nModelPolygonVertex 0 %PEAK% 0\nModelPolygonEnd\n"
             "ModelPolygonBegin\nModelPolygonVertex 5 0 5\nModelPolygonVertex 5 0 -5\nModelPolygonVertex 0 %PEAK% 0\nModelPolygonEnd\n"
             "ModelPolygonBegin\nModelPolygonVertex -5 0 -5\nModelPolygonVertex -5 0 5\nModelPolygonVertex 0 %PEAK% 0\nModelPolygonEnd\n"
             "Object3DTranslate 100 0 -100\n"
             "Object3DRotate 0 20 0\n"
             "FindNode world1\n"
             "AddChild ground\n"
             "AddChild pyramid\n"
             "NewWindow win1\n"
             "WindowResolution 64 48\n"
             "NewCamera cam1\n"
             "CameraSetWorld world1\n"
             "CameraSetWindow win1\n"
             "CameraSetFOV 90 67.5\n"
             "CameraSetNearFarClip 1 500\n"
             "CameraSetLODMultiplier 1\n"
             "CameraSetTranslate 100 8 -70\n"
             "CameraSetRotate -0.1 0 0\n");
  RecordingInterp in;
  ASSERT_TRUE(in.Source("world.gs"));
  EXPECT_TRUE(in.failed.empty());
  gwNode* cam = gwListFindByName(kGwListAll, "cam1");
  gwNode* world = gwListFindByName(kGwListAll, "world1");
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(world, nullptr);
  ASSERT_NE(gwListFindByName(kGwListAll, "pyramid"), nullptr);
  // The script gives the pyramid three sides and leaves out the one at z = -5, which faces away
  // from the camera.
  EXPECT_EQ(gwListFindByName(kGwListAll, "pyramid")->model->polygonCount, 3);
  // The scene and then the world are updated before drawing, so that the moved and newly attached
  // nodes are in place when the camera renders.
  gwSceneUpdate();
  gwWorldUpdate(world);
  render(cam);
  // Something of each colour is drawn before the picture is compared.
  int red = 0, green = 0;
  // Each pixel is split into its 5-bit red and 6-bit green parts. The sky colour 0x9E9F has red 19
  // and green 52, so it counts as neither: red is not above 20 and not below 15. An empty picture
  // therefore fails both checks.
  for (uint16_t p : pixels_) {
    red += (p >> 11) > 20 && ((p >> 5) & 63) < 20;
    green += ((p >> 5) & 63) > 25 && (p >> 11) < 15;
  }
  EXPECT_GT(red, 20);
  EXPECT_GT(green, 200);
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_INTERP_GOLDEN_DIR) + "/script_world.trg", pixels_, kW, kH), 0);
}

}  // namespace
