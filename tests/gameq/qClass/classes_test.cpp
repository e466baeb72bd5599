// The node classes: window, display, light, object3d, sequence, LOD, sound,
// animate and switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "scene_support.h"

namespace {

using scenetest::childNames;
using scenetest::SceneTest;
using Names = std::vector<std::string>;

// Angles here are in radians, so this is a quarter turn. The tests that use it compare with a
// tolerance, because float sine and cosine do not give exact zeros and ones.
constexpr float kHalfPi = 1.57079632679f;

// classData is untyped and the cast checks nothing, so each of these four accessors must be given
// a node of the matching class; another class would be read through the wrong layout.
gwLightData* light(gwNode* n) { return static_cast<gwLightData*>(n->classData); }
gwObject3DData* object(gwNode* n) { return static_cast<gwObject3DData*>(n->classData); }
gwSequenceData* sequence(gwNode* n) { return static_cast<gwSequenceData*>(n->classData); }
gwSoundData* sound(gwNode* n) { return static_cast<gwSoundData*>(n->classData); }

// ---- window and display ----

class WindowNodes : public SceneTest {};

// Fills the window to its limits: four polygons, and four vertices in each. An add past either
// limit returns 1, and a close returns the index of the polygon it finished, which is why it is
// compared with p.
TEST_F(WindowNodes, FourClearPolygonsOfFourVerticesEach) {
  gwNode* w = gwWindowNew();
  const float v[3] = {10, 20, 5};
  for (int p = 0; p < 4; ++p) {
    for (int k = 0; k < 4; ++k) ASSERT_EQ(gwWindowAddClearPolygonVertex(w, v), 0);
    EXPECT_EQ(gwWindowAddClearPolygonVertex(w, v), 1) << "a fifth vertex";
    EXPECT_EQ(gwWindowCloseClearPolygon(w), p);
  }
  EXPECT_EQ(gwWindowAddClearPolygonVertex(w, v), 1) << "a fifth polygon";
  EXPECT_EQ(gwWindowCloseClearPolygon(w), 1);
  auto* d = static_cast<gwWindowData*>(w->classData);
  EXPECT_FLOAT_EQ(d->clear[0].vertices[0].x, 10);
  EXPECT_FLOAT_EQ(d->clear[0].vertices[0].y, 20);
  // The z of 5 passed in is not what is stored. The x and y are kept, but the depth is replaced.
  EXPECT_FLOAT_EQ(d->clear[0].vertices[0].z, 100) << "clear polygons lie on the far plane";
  // Nothing in this test switches the polygons on, so filling them must have set the flag that the
  // next call clears.
  EXPECT_TRUE(d->polygonIndex & kGwClearPolygonsOn);
  gwWindowSetClearPolygon(w, 0);
  EXPECT_FALSE(d->polygonIndex & kGwClearPolygonsOn);
}

// The setters report through their return value: 0 for success, 3 for a node of another class and
// 5 for a null node. The window and display setters refuse each other's nodes, so their data is
// never written through the wrong type.
TEST_F(WindowNodes, SettersCheckTheClass) {
  gwNode* w = gwWindowNew();
  gwNode* d = gwDisplayNew();
  EXPECT_EQ(gwWindowSetResolution(w, 320, 200), 0);
  EXPECT_EQ(gwWindowSetOrigin(w, 8, 4), 0);
  int32_t a = 0, b = 0;
  gwWindowGetResolution(w, &a, &b);
  EXPECT_EQ(a, 320);
  EXPECT_EQ(b, 200);
  // The same two variables are reused, so the getter has to overwrite 320 and 200 with 8 and 4 for
  // the checks to pass.
  gwWindowGetOrigin(w, &a, &b);
  EXPECT_EQ(a, 8);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(gwWindowSetResolution(d, 1, 1), 3);
  EXPECT_EQ(gwDisplaySetOrigin(w, 1, 1), 3);
  EXPECT_EQ(gwWindowSetOrigin(nullptr, 1, 1), 5);
  EXPECT_EQ(gwDisplaySetClearColor(d, 0.5f, 0.25f, 1), 0);
  EXPECT_FLOAT_EQ(static_cast<gwDisplayData*>(d->classData)->clearColor[1], 0.25f);
  EXPECT_EQ(static_cast<gwWindowData*>(w->classData)->buffer, -1);
  EXPECT_TRUE(onList(kGwListWindows, w));
  EXPECT_TRUE(onList(kGwListDisplays, d));
}

// ---- lights ----

class LightNodes : public SceneTest {
 protected:
  // A light that counts as part of the static lighting.
  gwNode* bakedLight() {
    // A new light starts saturated and light-mapped, and either state keeps it out of the bake.
    // Both are switched off and the light is made static, while its colour stays at the creation
    // default, which the bake accepts.
    gwNode* l = gwLightNew();
    gwLightSetSaturated(l, 0);
    gwLightSetLightMap(l, 0);
    gwLightSetStatic(l, 1);
    return l;
  }
};

// The setter sorts the two ranges and pushes equal ones apart, so the span between them is never
// zero and its inverse can be stored. Equal ranges of 50 become 50 and 60, giving a squared far
// range of 3600 and an inverse span of 1/10; 64 and 32 are swapped, giving 1/32.
TEST_F(LightNodes, RangesAreOrderedAndNeverEqual) {
  struct Case {
    float r1, r2, want1, want2;
  };
  for (const Case& c : {Case{50, 50, 50, 60}, Case{64, 32, 32, 64}, Case{10, 20, 10, 20}}) {
    gwNode* l = gwLightNew();
    ASSERT_EQ(gwLightSetRanges(l, c.r1, c.r2), 0);
    float r1, r2;
    gwLightGetRanges(l, &r1, &r2);
    EXPECT_FLOAT_EQ(r1, c.want1);
    EXPECT_FLOAT_EQ(r2, c.want2);
    EXPECT_FLOAT_EQ(light(l)->range2Sq, c.want2 * c.want2);
    EXPECT_FLOAT_EQ(light(l)->inverseSpan, 1 / (c.want2 - c.want1));
  }
}

// The change stamp tells when the baked lighting last became out of date. It takes the frame count
// plus one, and moves when a light that is baked before or after the change is altered. The frame
// count is set by hand before the steps so that each new stamp can be told from the last.
TEST_F(LightNodes, OnlyStaticWhiteLightsAreBaked) {
  gwNode* fresh = gwLightNew();
  EXPECT_FALSE(light(fresh)->flags & kGwLightBaked) << "saturated and light-mapped at creation";
  EXPECT_EQ(light(fresh)->flags, kGwLightNewFlags);
  qVidFrameCount = 3000;
  gwNode* l = bakedLight();
  EXPECT_TRUE(light(l)->flags & kGwLightBaked);
  EXPECT_EQ(gwLightGetChangeStamp(), 3001);
  qVidFrameCount = 3100;
  // Unequal components make the light coloured and take it out of the bake. It was baked until
  // now, so the stamp still moves, to 3101.
  gwLightSetColor(l, 1, 0.5f, 0.5f);
  EXPECT_FALSE(light(l)->flags & kGwLightBaked);
  EXPECT_EQ(gwLightGetChangeStamp(), 3101);
  qVidFrameCount = 3200;
  gwLightSetColor(l, 1, 0.25f, 0.5f);
  EXPECT_EQ(gwLightGetChangeStamp(), 3101) << "not baked before or after: nothing to re-bake";
  // The lock takes no node, so it is shared by all lights. The white colour that follows brings
  // the light back into the bake, which would otherwise have moved the stamp to 3201.
  gwLightSetChangeLock(1);
  gwLightSetColor(l, 1, 1, 1);
  EXPECT_TRUE(light(l)->flags & kGwLightBaked);
  EXPECT_EQ(gwLightGetChangeStamp(), 3101) << "the lock holds the stamp";
  // Released before the test ends, since the lock is global and would hold the stamp for lights
  // changed later.
  gwLightSetChangeLock(0);
}

// The colour handed back is clamped to 0..1, so (2, 0.5, -1) reads as (1, 0.5, 0), but the
// products use the raw values. For red, diffuse is 2 * 0.5 = 1, ambient is 2 * 1 = 2, and combined
// is their sum, 3.
TEST_F(LightNodes, ColourProductsKeepTheUnclampedColour) {
  gwNode* l = gwLightNew();
  gwLightSetDiffuse(l, 0.5f);
  gwLightSetColor(l, 2, 0.5f, -1);
  float r, g, b;
  gwLightGetColor(l, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(g, 0.5f);
  EXPECT_FLOAT_EQ(b, 0);
  EXPECT_FLOAT_EQ(light(l)->diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(light(l)->ambient[0], 2.0f);
  EXPECT_FLOAT_EQ(light(l)->combined[0], 3.0f);
  // Setting the ambient colour directly replaces the ambient product alone. The combined green is
  // still the sum from the light's own colour: 0.5 * 0.5 + 0.5 = 0.75.
  gwLightSetAmbientColor(l, 0.5f, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(light(l)->ambient[1], 0.5f);
  EXPECT_FLOAT_EQ(light(l)->combined[1], 0.75f) << "the ambient colour leaves the sum alone";
}

// Choosing one kind of source clears the flag of the other, so whichever setter ran last decides.
TEST_F(LightNodes, DirectedAndPointSourcesExcludeEachOther) {
  gwNode* l = gwLightNew();
  gwLightSetDirectedSource(l);
  EXPECT_TRUE(light(l)->flags & kGwLightDirected);
  EXPECT_FALSE(light(l)->flags & kGwLightPoint);
  gwLightSetPointSource(l);
  EXPECT_FALSE(light(l)->flags & kGwLightDirected);
  EXPECT_TRUE(light(l)->flags & kGwLightPoint);
  gwNode* baked = bakedLight();
  gwLightSetBicolored(baked, 1);
  EXPECT_TRUE(light(baked)->flags & kGwLightBicolored);
  EXPECT_TRUE(light(baked)->flags & kGwLightBaked) << "bicolour leaves the baked flag to the next recompute";
}

// A light takes its world position, direction and angles from its parents when it is updated, not
// when it is set. The holder is both moved and turned, so the position and the direction are
// checked independently.
TEST_F(LightNodes, PlacementFollowsTheParents) {
  gwNode* holder = group("holder");
  gwObject3DTranslate(holder, 3, 4, 5);
  gwObject3DRotate(holder, 0, kHalfPi, 0);
  gwNode* spot = gwLightNew();
  gwLightSetDirectional(spot, 1);
  gwNodeAddChild(holder, spot);
  // The holder's transform has only been set so far; the update applies it before the light is
  // asked for its world placement.
  gwSceneUpdate();
  ASSERT_EQ(gwLightUpdate(spot), 0);
  const gwLightData* d = light(spot);
  EXPECT_NEAR(d->worldPosition.x, 3, 1e-4f);
  EXPECT_NEAR(d->worldPosition.z, 5, 1e-4f);
  EXPECT_NEAR(d->worldDirection.x, -1, 1e-4f) << "local -z turned a quarter to the left";
  EXPECT_NEAR(d->worldDirection.z, 0, 1e-4f);
  EXPECT_NEAR(d->worldAngles.y, kHalfPi, 1e-4f);
  EXPECT_FALSE(d->flags & kGwLightChanged);

  gwNode* bulb = gwLightNew();
  // This light has no parent, so its own translation is also its world position. The translation
  // marks it changed, and the flag must survive an update made while the light is inactive, or the
  // move would be lost when it is switched on again.
  gwLightSetTranslate(bulb, 1, 2, 3);
  gwNodeSetActive(bulb, 0);
  gwLightUpdate(bulb);
  EXPECT_TRUE(light(bulb)->flags & kGwLightChanged) << "an inactive light is left alone";
  gwNodeSetActive(bulb, 1);
  gwLightUpdate(bulb);
  EXPECT_NEAR(light(bulb)->pointPosition.y, 2, 1e-4f);
}

// The directional and point settings can be combined. The point position must then be filled in as
// well, rather than the update stopping after the direction.
TEST_F(LightNodes, ASpotLightKeepsBothItsDirectionAndItsPosition) {
  gwNode* spot = gwLightNew();
  gwLightSetDirectional(spot, 1);
  gwLightSetPointSource(spot);
  gwLightSetTranslate(spot, 4, 5, 6);
  gwLightUpdate(spot);
  EXPECT_NEAR(light(spot)->pointPosition.x, 4, 1e-4f);
  EXPECT_NEAR(light(spot)->pointPosition.z, 6, 1e-4f);
}

TEST_F(LightNodes, AnActiveQueuedLightUpdatesOnce) {
  // Placing the light builds its path to the world, which must not take the
  // light itself for a changed node still waiting for its update.
  gwNode* lamp = gwLightNew();
  gwNode* shade = group("shade");
  gwNodeAddChild(lamp, shade);
  // Unlike the tests above, this one does not call gwLightUpdate. The single scene update has to
  // place the light from the queue and clear its changed flag.
  gwLightSetTranslate(lamp, 1, 2, 3);
  gwSceneUpdate();
  EXPECT_FALSE(lamp->flags & kGwNodeChanged);
  EXPECT_NEAR(light(lamp)->pointPosition.y, 2, 1e-4f);
}

// ---- object3d ----

class ObjectNodes : public SceneTest {};

// The identity flag records that the node's transform does nothing. The setters compare values: a
// scale of 1 and a rotation or translation of 0 leave the flag set, while one differing component,
// such as a y scale of 2, clears it. A reset sets it again.
TEST_F(ObjectNodes, TheIdentityFlagIsClearedOnlyByARealTransform) {
  gwNode* n = gwObject3DNew();
  EXPECT_EQ(object(n)->flags & (kGwObjIdentity | kGwObjTransformChanged), kGwObjIdentity | kGwObjTransformChanged);
  EXPECT_TRUE(n->flags & kGwNodeQueued);
  gwObject3DScale(n, 1, 1, 1);
  EXPECT_TRUE(object(n)->flags & kGwObjIdentity);
  gwObject3DScale(n, 1, 2, 1);
  EXPECT_FALSE(object(n)->flags & kGwObjIdentity);
  gwObject3DResetTransform(n);
  gwObject3DRotate(n, 0, 0, 0);
  gwObject3DTranslate(n, 0, 0, 0);
  EXPECT_TRUE(object(n)->flags & kGwObjIdentity);
  gwObject3DAddRotate(n, 0.1f, 0, 0);
  EXPECT_FALSE(object(n)->flags & kGwObjIdentity);
  float x, y, z;
  gwObject3DGetRotate(n, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 0.1f);
}

// The matrix holds nine rotation and scale values followed by the translation in elements 9 to 11.
// Once a matrix has been set explicitly, a translation may replace only those last three;
// rebuilding the whole from angles would lose the quarter turn given here.
TEST_F(ObjectNodes, TranslatingAnExplicitMatrixKeepsItsRotation) {
  gwNode* n = gwObject3DNew();
  const float m[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 9, 9, 9};
  ASSERT_EQ(gwObject3DSetMatrix(n, m), 0);
  gwObject3DTranslate(n, 1, 2, 3);
  gwSceneUpdate();
  const QMatrix* local = gwObject3DGetMatrix(n);
  ASSERT_NE(local, nullptr);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(local->m[i], m[i]);
  EXPECT_FLOAT_EQ(local->m[9], 1);
  EXPECT_FLOAT_EQ(local->m[11], 3);
  EXPECT_TRUE(object(n)->flags & kGwObjExplicit);
  // Adds to the current translation instead of replacing it, so x goes from 1 to 2.
  gwObject3DAddTranslate(n, 1, 0, 0);
  float x, y, z;
  gwObject3DGetTranslate(n, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 2);
}

TEST_F(ObjectNodes, TintAndOpacity) {
  gwNode* n = gwObject3DNew();
  const float colour[3] = {2, -1, 0.5f};
  gwObject3DSetTint(n, colour, 1.5f);
  EXPECT_FLOAT_EQ(object(n)->tintFactor, 1);
  EXPECT_FLOAT_EQ(object(n)->tintColor[0], 1);
  EXPECT_FLOAT_EQ(object(n)->tintColor[1], 0);
  EXPECT_FLOAT_EQ(object(n)->tintColor[2], 0.5f);
  // A null colour changes only the factor. The red of 1 from the call before must still be there.
  gwObject3DSetTint(n, nullptr, -3);
  EXPECT_FLOAT_EQ(object(n)->tintFactor, 0);
  EXPECT_FLOAT_EQ(object(n)->tintColor[0], 1);
  // The opacity value and the switch that says whether it is set are stored separately, so each
  // has its own setter and getter.
  gwObject3DSetOpacity(n, 0.25f);
  gwObject3DSetOpacityIsSet(n, 1);
  float opacity = 0;
  int on = 0;
  gwObject3DGetOpacity(n, &opacity);
  gwObject3DGetOpacityIsSet(n, &on);
  EXPECT_FLOAT_EQ(opacity, 0.25f);
  EXPECT_EQ(on, 1);
  gwObject3DSetTintOn(n, 1);
  EXPECT_TRUE(object(n)->flags & kGwObjTint);
}

// Getters check the class like setters do. The one that returns a pointer has no room for a code
// and reports a wrong class as null; the others return 3, or 5 for a null node.
TEST_F(ObjectNodes, OtherClassesAreRefused) {
  gwNode* l = gwLightNew();
  EXPECT_EQ(gwObject3DGetMatrix(l), nullptr);
  float x, y, z;
  EXPECT_EQ(gwObject3DGetTranslate(l, &x, &y, &z), 3);
  EXPECT_EQ(gwObject3DSetOpacity(l, 1), 3);
  EXPECT_EQ(gwObject3DTranslate(nullptr, 1, 1, 1), 5);
}

// ---- sequences ----

class SequenceNodes : public SceneTest {
 protected:
  // Builds three steps of one second each and starts the sequence. Passing the current count as
  // the position appends. EXPECT is used because the ASSERT macros return without a value and
  // cannot be used in a function that returns one.
  gwNode* threeStep(int loop, int repeat) {
    gwNode* s = gwSequenceNew();
    for (const char* name : {"s0", "s1", "s2"})
      EXPECT_EQ(gwSequenceAddChild(s, group(name), sequence(s)->count, 1.0f), 0);
    gwSequenceSetLoop(s, loop);
    gwSequenceSetRepeat(s, repeat);
    gwSequenceSetActive(s, 1);
    return s;
  }
};

TEST_F(SequenceNodes, BouncesBackAtTheEndWithoutLoop) {
  gwNode* s = threeStep(0, 1);
  tick(2500);
  gwSceneUpdate();
  EXPECT_EQ(sequence(s)->current, 2);
  EXPECT_NEAR(sequence(s)->elapsed, 0.5f, 1e-4f);
  tick(1000);
  gwSceneUpdate();
  EXPECT_EQ(sequence(s)->current, 2);
  EXPECT_NEAR(sequence(s)->elapsed, 0.5f, 1e-4f);
  EXPECT_EQ(sequence(s)->direction, -1);
  tick(1000);
  gwSceneUpdate();
  EXPECT_EQ(sequence(s)->current, 1);
  EXPECT_EQ(sequence(s)->active, 1);
}

// Both sequences last 3 s and are run to 3.5 s. The one without repeat goes inactive at the end;
// the looped one returns to step 0 and keeps its forward direction instead of bouncing.
TEST_F(SequenceNodes, StopsAtAnEndWithoutRepeatAndWrapsWithLoop) {
  gwNode* once = threeStep(0, 0);
  gwNode* looped = threeStep(1, 1);
  tick(2500);
  gwSceneUpdate();
  EXPECT_EQ(sequence(once)->active, 1);
  tick(1000);
  gwSceneUpdate();
  EXPECT_EQ(sequence(once)->active, 0);
  EXPECT_EQ(sequence(looped)->current, 0);
  EXPECT_EQ(sequence(looped)->direction, 1);
  gwSequenceSetPause(looped, 1);
  // The looped sequence is 0.5 s into step 0, so another second would take it to step 1 if the
  // pause did not hold it.
  tick(1000);
  gwSceneUpdate();
  EXPECT_EQ(sequence(looped)->current, 0) << "paused";
}

// Steps of zero length use up none of the 40 ms, and repeat keeps the sequence from ending. An
// advance that loops until the time is spent would never return, so it needs another way to stop.
TEST_F(SequenceNodes, ChildrenWithoutTimeDoNotHangTheAdvance) {
  gwNode* s = gwSequenceNew();
  gwSequenceAddChild(s, group("a"), 0, 0.0f);
  gwSequenceAddChild(s, group("b"), 1, 0.0f);
  gwSequenceSetActive(s, 1);
  gwSequenceSetRepeat(s, 1);
  tick(40);
  EXPECT_EQ(gwSequenceAdvance(s), 0);
}

TEST_F(SequenceNodes, InsertingAndRemovingSteps) {
  gwNode* s = gwSequenceNew();
  gwNode* a = group("a");
  gwNode* b = group("b");
  gwNode* first = group("first");
  gwSequenceAddChild(s, a, 0, 1);
  gwSequenceAddChild(s, b, 1, 2);
  // Inserting at 0 moves the later steps up, and each keeps its own time: b goes from index 1 to 2
  // and still has its 2 seconds.
  ASSERT_EQ(gwSequenceAddChild(s, first, 0, 3), 0);
  EXPECT_EQ(sequence(s)->steps[0].child, first);
  EXPECT_EQ(sequence(s)->steps[1].child, a);
  EXPECT_EQ(sequence(s)->steps[2].child, b);
  EXPECT_FLOAT_EQ(sequence(s)->steps[2].time, 2);

  // With three steps, positions 0 to 3 are valid and 3 appends. The position has to be checked
  // before the child is linked, or a refused child would be left with a parent but no step.
  gwNode* stray = group("stray");
  EXPECT_EQ(gwSequenceAddChild(s, stray, 4, 1), 1) << "past the end";
  EXPECT_EQ(gwSequenceAddChild(s, stray, -1, 1), 1);
  EXPECT_EQ(stray->parentCount, 0) << "a refused step links nothing";
  EXPECT_EQ(sequence(s)->count, 3);

  // Puts the sequence on the step about to be removed. Index 2 is past the end once two steps
  // remain, so current goes back to 0. Removing the same child again returns 1, as it is no longer
  // a step.
  sequence(s)->current = 2;
  ASSERT_EQ(gwSequenceRemoveChild(s, b), 0);
  EXPECT_EQ(sequence(s)->current, 0);
  EXPECT_EQ(sequence(s)->count, 2);
  EXPECT_EQ(gwSequenceRemoveChild(s, b), 1);
}

// ---- LOD ----

class LodNodes : public SceneTest {};

// Works on the class data directly, to control the inputs of the scale computation. The first pass
// shows that a target has no effect while its switch is off: the factor is 0, not 3.
TEST_F(LodNodes, BoundsScaleFactors) {
  gwNode* lod = gwLODNew();
  auto* d = static_cast<gwLODData*>(lod->classData);
  d->fadeSwitch[0] = 0;
  d->fadeTarget[0] = 3;
  gwLODComputeScale(lod);
  EXPECT_FLOAT_EQ(d->boundsScale[0], 0);
  EXPECT_FLOAT_EQ(d->boundsScale[1], 0);
  EXPECT_FLOAT_EQ(d->boundsScale[2], 0);

  d->uniformScale = 0;
  d->nearSq = 1048576;  // 1024 squared: exact through the fast root
  d->fadeSwitch[0] = 1;
  d->fadeLength[0] = 100;
  d->fadeTarget[0] = 3;
  d->fadeSwitch[2] = 1;
  d->fadeLength[2] = 0;
  d->fadeTarget[2] = 5;
  gwLODComputeScale(lod);
  // 1024 is the root of nearSq, 2 is the target of 3 less 1, and 100 is the fade length, so the
  // factor is 1 + 124 * 2 / 100 = 3.48.
  EXPECT_FLOAT_EQ(d->boundsScale[0], 1 + (1024 - 900) * 2 / 100.0f);
  EXPECT_FLOAT_EQ(d->boundsScale[1], 0);
  // A fade length of 0 cannot be divided by; the factor is then 1 and the target of 5 is not used.
  EXPECT_FLOAT_EQ(d->boundsScale[2], 1);

  // The morph length is kept squared, 12 * 12 = 144.
  gwLODSetMorph(lod, 1, 12);
  EXPECT_FLOAT_EQ(d->morphLengthSq, 144);
  gwLODSetDistanceSwitch(lod, 0);
  EXPECT_EQ(d->distanceSwitch, 0);
}

// ---- sound ----

class SoundNodes : public SceneTest {};

// Follows one sound from a root node to the child of a moved object. Its active flag goes through
// gwNodeSetActive, and its placement is worked out in gwSoundUpdate.
TEST_F(SoundNodes, ActiveSwitchAndThreeDimensionalPlacement) {
  gwNode* s = gwSoundNew();
  EXPECT_TRUE(s->flags & kGwNodeActive);
  EXPECT_TRUE(onList(kGwListSounds, s));
  ASSERT_EQ(gwSoundSetName(s, "engine_hum"), 0);
  EXPECT_STREQ(sound(s)->name, "engine_hum");
  gwNodeSetActive(s, 0);
  EXPECT_FALSE(s->flags & kGwNodeActive);
  gwNodeSetActive(s, 2);
  EXPECT_FALSE(s->flags & kGwNodeActive) << "only 1 switches it on";
  gwNodeSetActive(s, 1);
  EXPECT_TRUE(s->flags & kGwNodeActive);

  gwSoundUpdate(s);
  EXPECT_FALSE(sound(s)->flags & kGwSound3D) << "a root sound plays flat";
  EXPECT_FALSE(sound(s)->flags & kGwSoundChanged);

  gwNode* truck = group("truck");
  gwObject3DTranslate(truck, 3, 4, 5);
  gwNodeAddChild(truck, s);
  // The truck is moved but not turned, so the world position is the plain sum: (3, 4, 5) + (1, 0,
  // 0) = (4, 4, 5).
  gwSoundSetTranslate(s, 1, 0, 0);
  gwSceneUpdate();
  gwSoundUpdate(s);
  EXPECT_TRUE(sound(s)->flags & kGwSound3D);
  EXPECT_NEAR(sound(s)->worldPosition.x, 4, 1e-4f);
  EXPECT_NEAR(sound(s)->worldPosition.y, 4, 1e-4f);
  EXPECT_NEAR(sound(s)->worldPosition.z, 5, 1e-4f);
}

// A world keeps a reference to each sound added to it, so freeing is refused with 1 until the
// sound has been removed.
TEST_F(SoundNodes, FreeRefusesASoundStillInAWorld) {
  gwNode* w = gwWorldNew();
  gwNode* s = gwSoundNew();
  gwWorldAddSound(w, s);
  EXPECT_EQ(gwSoundFree(s), 1);
  gwWorldRemoveSound(w, s);
  EXPECT_EQ(gwSoundFree(s), 0);
  EXPECT_EQ(gwWorldRemoveSound(w, s), 5);
}

// ---- animate and switch, which only the game's own code makes ----

class AnimateNodes : public SceneTest {
 protected:
  // Puts an animate node together by hand. The keys are not copied, so they must outlive the node.
  // calloc leaves the remaining fields zero, and the three scales need an explicit 1. The node
  // must also be on the animates list, because the tests rely on gwSceneUpdate to advance it.
  gwNode* animate(const gwAnimateKey* keys, int16_t count, float duration, int16_t loopMode) {
    gwNode* n = gwNodeNew();
    auto* a = static_cast<gwAnimateData*>(std::calloc(1, sizeof(gwAnimateData)));
    a->keys = const_cast<gwAnimateKey*>(keys);
    a->keyCount = count;
    a->duration = duration;
    a->loopMode = loopMode;
    a->loopEnd = duration;
    a->state = kGwAnimRunning;
    a->angleScale = a->translationScale = a->scaleScale = QVec3{1, 1, 1};
    n->classType = kGwClassAnimate;
    n->classData = a;
    gwListPushFront(kGwListAnimates, n);
    return n;
  }
};

// Three keys over 2 s lie 1 s apart. At 0.5 s the track is halfway between the first two, giving
// an angle of 0.5 and a translation of 5.
TEST_F(AnimateNodes, KeysAreInterpolatedAndAPlayOnceTrackEnds) {
  // Static because the node holds a pointer to this array. It is not heap memory, so freeing the
  // node must leave it alone.
  static const gwAnimateKey keys[3] = {
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {{1, 0, 0}, {10, 0, 0}, {1, 1, 1}},
      {{2, 0, 0}, {20, 0, 0}, {1, 1, 1}},
  };
  gwNode* n = animate(keys, 3, 2.0f, -1);
  auto* a = static_cast<gwAnimateData*>(n->classData);
  tick(500);
  gwSceneUpdate();
  EXPECT_NEAR(a->angles.x, 0.5f, 1e-4f);
  EXPECT_NEAR(a->translation.x, 5, 1e-4f);
  EXPECT_NEAR(a->matrix.m[9], 5, 1e-4f) << "the update rebuilt the matrix";
  EXPECT_EQ(a->flags, 0u);
  // This takes the track to 2.5 s, beyond its duration. The end shows first in trackState; the
  // running bit is checked after one more update.
  tick(2000);
  gwSceneUpdate();
  EXPECT_EQ(a->trackState, kGwTrackEnded);
  tick(100);
  gwSceneUpdate();
  EXPECT_FALSE(a->state & kGwAnimRunning);
  EXPECT_EQ(gwAnimateFree(n), 0);
}

// The class type alone is not enough: adding a child to a switch without class data returns 5. The
// refused child must leave no link, so after the second add the list holds just b.
TEST_F(AnimateNodes, SwitchesTakeChildrenOnlyWithTheirData) {
  gwNode* sw = gwNodeNew();
  sw->classType = kGwClassSwitch;
  EXPECT_EQ(gwNodeAddChild(sw, group("a")), 5);
  sw->classData = std::calloc(1, sizeof(gwSwitchData));
  gwNode* child = group("b");
  EXPECT_EQ(gwNodeAddChild(sw, child), 0);
  EXPECT_EQ(childNames(sw), (Names{"b"}));
  EXPECT_EQ(gwNodeRemoveChild(sw, child), 0);
}

}  // namespace
