// The animation and effects module: scripted scene animations read from the
// mission's animation file and run by runner nodes, their activation records
// and save data, and the timed effects of "effects.qrd".
#pragma once

#include <cstdint>

#include "qeff_anim_file.h"
#include "qmath.h"

struct gwNode;
struct gwDIHit;
struct QWepType;

int qEffInit();
int qEffShutdown();

// ---- timed effects ----------------------------------------------------------------
int qEffLoadEffects(gwNode* world, gwNode* reference, const char* fileName);
int qEffUnloadEffects();
int qEffFindEffect(const char* name);
void qEffSpawn(int index, const QVec3* position);
// Counters of instances made, reused and spawns (for tests and the console).
void qEffGetCounters(int32_t* made, int32_t* reused, int32_t* spawns);

// ---- animation archive settings (interpreter words) ----------------------------
// Stores the animation archive's name: 0 for a name of 128 characters or
// more, else its length plus one.
int qEffAnimSetQbdFileName(const char* name);
// Stamps the current frame number plus one as the animation debug frame.
void qEffAnimSetFrameStamp();
int qEffAnimSetLoadOption(int on);
int qEffAnimSetWorld(gwNode* world);

// ---- loading, lookups, freeing ----------------------------------------------------
// Reads and binds the animation file and completes the definitions. 0, or -1
// when the file could not be read or bound (then no definition is kept).
int qEffAnimLoadMission(const char* unused = nullptr);
int qEffAnimReadFile();
int qEffAnimIsLoaded();
// Definitions of the table, entry 0 included (never used).
int qEffAnimCount();
QAnimDef* qEffAnimGetDef(int index);
const char* qEffAnimLastError();
QAnimDef* qEffAnimFindByName(const char* name);
QAnimDef* qEffAnimFindByPrefixOnNode(const char* prefix, int length, gwNode* node);
QAnimDef* qEffAnimNextWithGameEvents(QAnimDef* def);
void qEffAnimForEachGameEvent(QAnimDef* def, void (*fn)(QAnimDef* def, void* user, int32_t value), void* user);
gwNode* qEffAnimGetRootNode(QAnimDef* def);
gwNode* qEffAnimGetObjectNode(QAnimDef* def);
// The definition's own name; null for an invalid definition.
const char* qEffAnimGetName(QAnimDef* def);
QAnimDef* qEffAnimIfValid(QAnimDef* def);
float qEffAnimGetHealth(QAnimDef* def);
float qEffAnimGetMaxHealth(QAnimDef* def);
int qEffAnimFindLightIndex(QAnimDef* def, const char* name);
int qEffAnimFindSoundNodeIndex(QAnimDef* def, const char* name);
int qEffAnimFindPufferIndex(QAnimDef* def, const char* name);
int qEffAnimAddLight(QAnimDef* def, const char* name);
int qEffAnimAddSoundNode(QAnimDef* def, const char* name);
int qEffAnimAddPuffer(QAnimDef* def, const char* name);
gwNode* qEffAnimFindInSubtree(gwNode* node, const char* name);
gwNode* qEffAnimFindNode(QAnimDef* def, const char* name, int local);
gwNode* qEffAnimFindEntryNode(QAnimDef* def, gwNode* parent, const char* name, int local);
int qEffAnimRebind(QAnimDef* def, gwNode* node);
QAnimDef* qEffAnimClone(QAnimDef* def, gwNode* root);
int qEffAnimFreeDefinition(QAnimDef* def, int withInstances);
int qEffAnimFreeClones();
int qEffAnimFreeAll();
int qEffAnimShutdown();

// ---- run time -------------------------------------------------------------------------
QAnimDef* qEffAnimStart(QAnimDef* def, gwNode* root, const float* position, const float* rotation,
                        const float* velocity);
QAnimDef* qEffAnimStartOnNode(QAnimDef* def, gwNode* root, const float* velocity);
QAnimDef* qEffAnimStartAttached(QAnimDef* def, gwNode* root, gwNode* target, const QVec3* offset,
                                const QVec3* velocity);
QAnimDef* qEffAnimStartBetween(QAnimDef* def, gwNode* root, gwNode* first, const QVec3* firstOffset,
                               gwNode* second, const QVec3* secondOffset);
int qEffAnimStop(QAnimDef* instance);
int qEffAnimStopAll(int immediate);
int qEffAnimStopAllOnNode(gwNode* node, int immediate, int clearBindings);
int qEffAnimRestartAll(int rearm);
int qEffAnimReset(QAnimDef* def, gwNode* newRoot, int restore);
int qEffAnimResume(QAnimDef* def, gwNode* newRoot);
int qEffAnimResetAndRecord(QAnimDef* def, gwNode* newRoot);
int qEffAnimPause(QAnimDef* def);
int qEffAnimFinish(QAnimDef* def);
int qEffAnimRefersToNode(QAnimDef* def, gwNode* node);
QAnimDef* qEffAnimSetCallback(QAnimDef* instance, QAnimCallback fn, void* user);
QAnimCallback qEffAnimGetCallback(QAnimDef* instance);
void* qEffAnimGetCallbackData(QAnimDef* instance);
void qEffAnimSetViewPoint(const QVec3* position);
int qEffAnimSetActiveZones(const uint8_t* ids);
int qEffAnimSetOption(int value);
int qEffAnimSetEffectsDetail(int value);
int qEffAnimSetImmediateStop(int value);
int qEffAnimGetImmediateStop();
// Runs one sequence of an instance with the given frame time (the runner
// does this for every sequence each frame). 0 waiting, -1 script error.
int qEffAnimRunSequence(QAnimDef* instance, QAnimSequence* seq);

// ---- damage callbacks -------------------------------------------------------------
float qEffAnimApplyCollideDamage(QAnimDef* def, gwDIHit* hit, float amount);
int qEffAnimApplyDestroyDamage(QAnimDef* def, QWepType* type, gwDIHit* hit, float damage);
// The weapon-hit and collide callbacks a damageable definition installs on
// its object node (user data: the definition), so the game can tell them apart.
using QAnimHitCallback = int (*)(void* user, QWepType* type, gwDIHit* hit, float damage);
using QAnimCollideCallback = float (*)(void* user, gwDIHit* hit, float amount);
QAnimHitCallback qEffAnimDestroyDamageCallback();
QAnimCollideCallback qEffAnimCollideDamageCallback();

// ---- activation records and save data ------------------------------------------
constexpr int kQAnimRecordBytes = 80;
struct QAnimActivationRecord {
  uint8_t bytes[kQAnimRecordBytes];
};
using QAnimForwardCallback = int (*)(QAnimActivationRecord* record);
QAnimForwardCallback qEffAnimSetForwardCallback(QAnimForwardCallback fn, int32_t tag);
int qEffAnimSetRecordLocal(int on);
int qEffAnimSetRecordForward(int on);
int qEffAnimSetSaveEnabled(int on);
int qEffAnimRecordMode(const QAnimActivationRecord* record);
int qEffAnimRecordSize(const QAnimActivationRecord* record);
int qEffAnimRecordCount();
const QAnimActivationRecord* qEffAnimGetRecord(int index);
int qEffAnimHasRecord(const QAnimActivationRecord* record);
// Replays a record from a peer or a save: every field is checked first
// (kind, terminated name, live node indices); null when refused.
QAnimDef* qEffAnimReplayRecord(const QAnimActivationRecord* record);
void qEffAnimClearRecords();
