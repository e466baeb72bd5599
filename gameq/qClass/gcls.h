// The scene graph: typed nodes in a pool of never-moving slots, their
// hierarchy, boxes and matrices, the node lists with deferred deletion and
// the per-frame update, world nodes with their area partitions, and the node
// classes. Also the module's life cycle.
#pragma once

int gClsInit();
int gClsShutdown();

#include <cstdint>
#include <cstdio>

#include "gmod_idset.h"
#include "qmath.h"

struct gwNode;
struct QMaterial;
struct QTextureEntry;

// ---- camera class data ----------------------------------------------------

// Camera flags.
constexpr uint32_t kGwCameraListener = 0x1;  // the 3D sound listener follows it
constexpr uint32_t kGwCameraExplicit = 0x2;  // the explicit matrix is its local matrix
constexpr uint32_t kGwCameraPlaced = 0x4;  // set by every placement change
constexpr uint32_t kGwCameraUnlit = 0x8;  // the world's lights are not used

// A camera node's class data; the scene archive stores it as 488 bytes.
struct gwCameraData {
  gwNode* world;
  gwNode* window;
  gwNode* horizon;  // moved to the camera's world position every frame
  gwNode* flatHorizon;  // moved to its x and z, keeping its own y
  uint32_t flags;  // kGwCamera* bits
  QVec3 position;
  QVec3 rotation;
  QVec3 worldPosition;
  QVec3 worldAngles;
  QMatrix worldMatrix;
  QVec3 forward;
  QMatrix explicitMatrix;
  float nearDist, farDist;
  QVec3 nearPoint, farPoint;
  float lodMultiplier;
  float lodFactor;
  float zoom[2];
  float baseFov[2];
  float fov[2];
  float halfAngles[2];
  int32_t frustumStale;
  QVec3 apex;
  QVec3 farCorners[4];
  int32_t projectionStale;
  QVec3 planeNormals[6];
  int32_t matrixStale;
  QVec3 worldPlaneNormals[6];
  int32_t reserved1;
  float projFactors[2];  // 1 / tan(half angle), horizontal and vertical
  int32_t reserved2;
  int32_t fixedZone;  // nonzero: the zone was given by gwCameraSetZone
  QIdSet zone;
};

// Window origin and size; 0, else a status (3 another class, 5 no node or data).
int gwWindowGetOrigin(gwNode* window, int32_t* x, int32_t* y);
int gwWindowGetResolution(gwNode* window, int32_t* w, int32_t* h);

// ---- intersection query results ---------------------------------------------

// One hit of a query.
struct gwDIHit {
  QVec3 normal;  // unit normal of the hit polygon in world space
  QVec3 point;  // world space; the ground queries write only its height
  QIdSet zone;  // of the hit polygon; ground queries only
  float distance;  // squared, from the start or centre; nearest-segment and radius queries only
  QMaterial* material;  // of the hit polygon; null for box and radius hits
  gwNode* node;  // the node hit (for a clutter instance, its shared node)
  void* owner;  // gwDIHitOwner of that node (for a clutter instance, the instance)
};

constexpr int kGwDIMaxHits = 32;
// The multi-point and multi-segment queries serve this many points at most.
constexpr int kGwDIMaxPoints = 24;

// The caller-owned result of one query, hits in the order found.
struct gwDIResult {
  uint8_t count;  // after gwDIQuerySegmentNearest: the index of the nearest hit
  uint8_t secondCount;  // gwDIQuerySegmentNearest only: the number of hits
  gwDIHit hits[kGwDIMaxHits];
};

// The owner a hit on this node reports: its own owner pointer, or that of the
// first ancestor that has one while the owner-on-ancestor flag leads upward.
void* gwDIHitOwner(gwNode* node);

// ---- scene archive ------------------------------------------------------------
//
// One file holds a whole database: texture directory, materials, models,
// node records and each node's class block. Every archive written or read
// stays on a stack until the scene is freed.

// 0, or -1 (reported) when the file cannot be written.
int gClsWriteArchive(const char* path);
// Appends the archive's nodes to the pool from the first new block on; 0, or
// -1 (reported) when the file cannot be read or is not sound, in which case
// the nodes and models it appended are gone again.
int gClsReadArchive(const char* path);
// The time stamp of the only archive on the stack; 0 with none or several.
uint32_t gClsArchiveGetTimeStamp();
// The texture entry for a texture index of the scene archive being read.
QTextureEntry* gClsArchiveResolveTexture(int32_t index);
// Re-reads the models of a node (and of its subtree when recursive is
// nonzero) from the only archive on the stack, wherever its nodes sit in the
// pool. 0, or 1 when there is not exactly one archive, the file cannot be
// opened or has changed, or the node is not one of the archive's.
int gClsReloadModels(gwNode* node, int recursive);
// One class block: the class record, the class's node lists, the parents
// and the children. indexMap takes a pool index to a record index (-1:
// not written); base is the pool slot of record 0. 0 or -1.
int gClsWriteNode(gwNode* node, FILE* file, const int32_t* indexMap);
int gClsReadNode(gwNode* node, FILE* file, int32_t base);

// ============================================================================
// Scene nodes
// ============================================================================

struct QModel3D;
struct QSound;
struct QSndVoice;
struct gwListEntry;
struct gwLightData;
struct gwSoundData;

// Status results of the scene-graph operations.
constexpr int kGwOk = 0;
constexpr int kGwRefused = 1;
constexpr int kGwWrongClass = 3;
constexpr int kGwNull = 5;

// Class types.
constexpr uint32_t kGwClassNone = 0;
constexpr uint32_t kGwClassCamera = 1;
constexpr uint32_t kGwClassWorld = 2;
constexpr uint32_t kGwClassWindow = 3;
constexpr uint32_t kGwClassDisplay = 4;
constexpr uint32_t kGwClassObject3D = 5;
constexpr uint32_t kGwClassLOD = 6;
constexpr uint32_t kGwClassSequence = 7;
constexpr uint32_t kGwClassAnimate = 8;
constexpr uint32_t kGwClassLight = 9;
constexpr uint32_t kGwClassSound = 10;
constexpr uint32_t kGwClassSwitch = 11;
// "gw_none" .. "gw_switch", "unknown" for any other value.
const char* gwClassName(uint32_t classType);

// Node flags.
constexpr uint32_t kGwNodeQueued = 0x1;  // on the update queue
constexpr uint32_t kGwNodeChanged = 0x2;  // needs gwNodeUpdate
constexpr uint32_t kGwNodeActive = 0x4;
constexpr uint32_t kGwNodeAltitudeSurface = 0x8;
constexpr uint32_t kGwNodeIntersectSurface = 0x10;
constexpr uint32_t kGwNodeIntersectBox = 0x20;
constexpr uint32_t kGwNodeProximity = 0x40;
constexpr uint32_t kGwNodeLandmark = 0x80;
constexpr uint32_t kGwNodeHasBox = 0x100;
constexpr uint32_t kGwNodeHasModelBox = 0x200;
constexpr uint32_t kGwNodeHasChildrenBox = 0x400;
constexpr uint32_t kGwNodeWrapped = 0x8000;
constexpr uint32_t kGwNodeCanModify = 0x10000;
constexpr uint32_t kGwNodeClipTo = 0x20000;
constexpr uint32_t kGwNodeNoTargeting = 0x40000;
constexpr uint32_t kGwNodeSingleParent = 0x80000;
constexpr uint32_t kGwNodeOwnerOnAncestor = 0x200000;
constexpr uint32_t kGwNodeLineOfSight = 0x400000;
constexpr uint32_t kGwNodeOverwrite = 0x800000;
constexpr uint32_t kGwNodeZoneCheck = 0x1000000;
constexpr uint32_t kGwNodeVisit = 0x2000000;
constexpr uint32_t kGwNodeShared = 0x4000000;
constexpr uint32_t kGwNodeGameBits = 0x70000000;
constexpr uint32_t kGwNodeDrawn = 0x80000000;
constexpr uint32_t kGwNodeNewFlags = 0x0108001C;

// Second flag word.
constexpr uint32_t kGwNode2Moved = 0x1;
constexpr uint32_t kGwNode2ChildrenChanged = 0x2;
constexpr uint32_t kGwNode2ModelChanged = 0x4;
constexpr uint32_t kGwNode2UserBits = 0x18;
constexpr uint32_t kGwNode2PreRender = 0x20;
constexpr uint32_t kGwNode2PostRender = 0x40;
constexpr uint32_t kGwNode2OverrideAmbient = 0x80;
constexpr uint32_t kGwNode2OverrideDiffuse = 0x100;
constexpr uint32_t kGwNode2AmbientValueShift = 9;
constexpr uint32_t kGwNode2DiffuseValueShift = 17;
constexpr uint32_t kGwNode2NoClutter = 0x4000000;

constexpr int kGwNameChars = 36;  // 35 characters and the terminator
constexpr int kGwActionPriorities = 6;

using gwActionCallback = void (*)(gwNode* node);

struct gwNode {
  char name[kGwNameChars];
  uint32_t flags;
  int32_t ownerKind;  // the game's bits; only copied here
  uint32_t flags2;
  uint8_t zoneId;
  uint32_t classType;
  void* classData;  // owned
  QModel3D* model;  // one use counted per binding
  void* owner;  // the game object, opaque
  int32_t actionPriority;
  gwActionCallback action;
  int16_t cellRange[4];  // first column, first row, last column, last row
  int16_t parentCount;
  int16_t childCount;
  gwNode** parents;
  gwNode** children;  // in insertion order
  QVec3 sphereCentre;
  float sphereRadius;
  float* box;  // the effective box: one of the three below
  float ownBox[6];  // min x, y, z, max x, y, z in node space
  float modelBox[6];
  float childrenBox[6];
  void* spare;
  int32_t lightingStamp;
  uint32_t moveStamp;  // frame until which the node counts as recently moved
  void* userData;  // released with free when the node is freed through its class
  gwListEntry* updateEntry;
};

// ---- pool and life cycle ----------------------------------------------------

constexpr int kGwPoolBlockSlots = 2500;
constexpr uint32_t kGwPoolNextMask = 0xFFFFFF;
constexpr uint32_t kGwPoolFromArchive = 0x1000000;
constexpr uint32_t kGwPoolInUse = 0x2000000;
// Exit code of the fatal stop: the program failed.
constexpr int kGwFatalExitCode = 3;

// Never null: when the pool cannot grow the program ends through gwFatalAbort.
gwNode* gwNodeNew();
int gwNodeGetPoolCapacity();
int gwNodeGetLiveCount();
int gwNodeGetPoolFreeHead();
int gwNodeGetPoolIndex(const gwNode* node);
int gwNodeGetArchiveIndex(const gwNode* node);
// Null for an index outside 0..capacity - 1.
gwNode* gwNodeFromPoolIndex(int index);
// The live node at a pool index: null for an index outside the pool or a
// free slot (indices from saves and peers).
gwNode* gwNodeFromLivePoolIndex(int index);
// For the scene-archive reader: one more block (0, or 1 when it cannot be
// had); a slot handed back by index without counting it live (0, 1 for an
// index outside the pool); the from-archive mark of a slot.
int gwNodePoolGrow();
int gwNodeReturnPoolIndex(int index);
int gwNodeSetFromArchive(gwNode* node, int on);
int gwNodeDelete(gwNode* node);
int gwNodeDestroy(gwNode* node);
int gwNodeFree(gwNode* node);
int gwNodeFreeClass(gwNode* node);
[[noreturn]] void gwFatalAbort(const char* text);

// ---- names, model, callbacks, active -----------------------------------------

int gwNodeSetName(gwNode* node, const char* text);
gwNode* gwNodeFindDescendant(gwNode* node, const char* name);
int gwNodeSetModel(gwNode* node, QModel3D* model);
int gwNodeGetModel(gwNode* node, QModel3D** model);
int gwNodeSetActionCallback(gwNode* node, gwActionCallback callback);
int gwNodeSetActionCallbackLast(gwNode* node, gwActionCallback callback);
int gwNodeSetActionPriority(gwNode* node, int32_t priority);
int gwNodeSetActive(gwNode* node, int on);
// Queues the node for update: the flags2 bit says what changed (0 for none).
void gwNodeQueueUpdate(gwNode* node, uint32_t changedBit);

// ---- plain flags ----------------------------------------------------------------

int gwNodeSetAltitudeSurface(gwNode* node, int on);
int gwNodeGetAltitudeSurface(gwNode* node, int* on);
int gwNodeSetIntersectSurface(gwNode* node, int on);
int gwNodeGetIntersectSurface(gwNode* node, int* on);
int gwNodeSetIntersectBBOX(gwNode* node, int on);
int gwNodeGetIntersectBBOX(gwNode* node, int* on);
int gwNodeSetProximity(gwNode* node, int on);
int gwNodeSetLandmark(gwNode* node, int on);
int gwNodeSetCanModify(gwNode* node, int on);
int gwNodeSetUserFlag(gwNode* node, int on);
int gwNodeSetOverwrite(gwNode* node, int on);
int gwNodeClearMaskTest(gwNode* node, int on);
int gwNodeSetMask(gwNode* node, int mask);
int gwNodeGetMask(gwNode* node, int* mask);
int gwNodeSetUserBits(gwNode* node, int bits);
int gwNodeGetUserBits(gwNode* node);
int gwNodeSetPreRenderHook(gwNode* node, int on);
int gwNodeSetPostRenderHook(gwNode* node, int on);
int gwNodeSetOverrideAmbient(gwNode* node, int on);
int gwNodeGetOverrideAmbient(gwNode* node);
int gwNodeSetOverrideDiffuse(gwNode* node, int on);
int gwNodeGetOverrideDiffuse(gwNode* node);
int gwNodeSetOverrideAmbientValue(gwNode* node, int value);
int gwNodeGetOverrideAmbientValue(gwNode* node);
int gwNodeSetOverrideDiffuseValue(gwNode* node, int value);
int gwNodeGetOverrideDiffuseValue(gwNode* node);

// ============================================================================
// Hierarchy, bounds, matrices and the per-frame update
// ============================================================================

// Matrix chains hold the node and at most this many minus one ancestors.
constexpr int kGwMaxChain = 15;
// A moved node counts as recently moved for this many frames.
constexpr uint32_t kGwMoveFrames = 160;

int gwNodeAddChild(gwNode* parent, gwNode* child);
int gwNodeLinkChild(gwNode* parent, gwNode* child);
int gwNodeRemoveChild(gwNode* parent, gwNode* child);
int gwNodeUnlinkChild(gwNode* parent, gwNode* child);
int gwNodeMarkSingleParent(gwNode* node, int on);
int gwNodeMarkMatricesStale(gwNode* node);
gwNode* gwNodeGetRoot(gwNode* node);

int gwNodeGetBox(gwNode* node, float* box);
int gwNodeGetBoxPtr(gwNode* node, float** box);
int gwNodeGetBoxCorners(gwNode* node, float* corners);  // 24 floats
int gwNodeGetBoxFootprint(gwNode* node, float* footprint);  // 16 floats
int gwNodeGetBoxExtentXZ(gwNode* node, float* box);
int gwNodeGetTransformedBox(gwNode* node, float* box);
// The matrix a node's box and bounds are taken through in its parent's
// space, or null when it has none.
const QMatrix* gwNodeGetLocalMatrix(gwNode* node);

int gwNodeUpdate(gwNode* node);
int gwNodeUpdateBounds(gwNode* node);
int gwNodeUpdateChildrenBox(gwNode* node);
int gwNodeUpdateModelBox(gwNode* node);
int gwNodeUpdateSubtree(gwNode* node);
int gwNodeUpdateUpward(gwNode* node);
int gwSceneRunActions();
int gwSceneUpdate();

int gwNodeBuildNodeToAncestorMatrix(gwNode* node, int mode);
int gwNodeGetWorldPosition(gwNode* node, QVec3* position);
int gwNodeGetWorldAngles(gwNode* node, QVec3* angles);
int gwNodeGetWorldMatrix(gwNode* node, QMatrix* matrix);
int gwNodeLocalToWorld(gwNode* node, QVec3* point);
int gwNodeGetWorldPointAndAngles(gwNode* node, QVec3* point, QVec3* angles);

int gwLightSetChangeLock(int on);
int gwLightGetChangeLock();
int gwLightMarkChanged();
int gwLightStampModel(gwNode* node);
// The lighting change stamp the Direct3D drawing compares node stamps with.
int32_t gwLightGetChangeStamp();

int gwNodeResetTimestamps(gwNode* node);

// ============================================================================
// Node lists, deferred deletion and the module's life cycle
// ============================================================================

constexpr int kGwListCount = 16;
constexpr int kGwListAll = 6;
constexpr int kGwListUpdate = 7;
constexpr int kGwListCameras = 8;
constexpr int kGwListLights = 9;
constexpr int kGwListSounds = 10;
constexpr int kGwListSequences = 11;
constexpr int kGwListAnimates = 12;
constexpr int kGwListWorlds = 13;
constexpr int kGwListWindows = 14;
constexpr int kGwListDisplays = 15;

struct gwListEntry {
  gwNode* node;  // null once removed
  gwListEntry* prev;
  gwListEntry* next;
  int32_t removed;  // on the update queue: 0 pending, 1 done
};

struct gwNodeList {
  gwListEntry* head;
  gwListEntry* tail;
  int32_t dirty;
};

int gwListPushFront(int list, gwNode* node);
int gwListPushBack(int list, gwNode* node);
int gwListRemove(int list, gwNode* node);
int gwListRemoveFromAll(gwNode* node);
int gwListFlushDeletes();
int gwListFlushUpdates();
int gwListRunCallbacks(gwListEntry* first);
int gwSceneAdvanceSequences();
int gwSceneAdvanceAnimates();
int gwSetDeferredDelete(int on);
int gwGetDeferredDelete();
int gwListCount(int list);
int gwListPrint(int list);
gwListEntry* gwListFirst(int list);
gwNode* gwListFindByName(int list, const char* name);
gwNode* gwListMatchPrefix(const char* text, int list);
gwNode* gwListMatchName(const char* text, int list);
gwNode* gwListMatchPattern(const char* text, int list);
int _gwListDeleteANode(gwNode* node);
int gwListDeleteAll();
int gwListFreeAll();
int gwNodeDeleteTree(gwNode* node);
int gwNodeSetModelParam(gwNode* node, int recursive, int32_t first, int32_t count, const QVec3* colors,
                        int32_t colorCount);
int gwNodeMakeUniqueMaterials(gwNode* node, int recursive, int mode);

int gClsSceneInit();
int gClsSceneFree();
int gClsIsSceneReady();
int gClsSetWorldSaving(int on);

// ============================================================================
// World node and area partitions
// ============================================================================

struct ClutterParams;

// One clutter object filed in a cell.
struct ClutterInstance {
  gwNode* node;
  QMatrix placement;  // rotation and scale, the position in the last row
  float fadeStartSq, fadeEndSq;
  float inverseFadeSpan;
  uint32_t zoneId;
  void* own;  // released with the cell when not null
  uint32_t flags;  // 1 disabled, 2 destructible, 4 changed
  uint32_t reserved;
  float weaponHealth;
  float collideHealth;
  ClutterParams* params;
};
constexpr uint32_t kClutterDisabled = 0x1;
constexpr uint32_t kClutterDestructible = 0x2;
constexpr uint32_t kClutterChanged = 0x4;

struct gwClutterTreeNode {
  float fadeStartSq;  // smallest of its instances
  float fadeEndSq;  // largest
  float inverseFadeSpan;
  float box[6];
  QVec3 centre;
  float radius;
  int32_t count;
  int32_t* indices;  // into the cell's clutter array; null once split
  int32_t firstChild;  // -1 for a leaf; the four children are consecutive
};
// Cells holding more instances than this get a clutter tree.
constexpr int kGwClutterTreeLeaf = 20;

struct gwCellEntry {
  gwNode* node;
  float minY, maxY;  // the node's vertical extent in world space
};

constexpr uint32_t kGwCellDirty = 0x1;
constexpr uint32_t kGwCellHasBox = 0x100;
constexpr uint32_t kGwCellClutterChanged = 0x40000;
constexpr int kGwCellMaxEntries = 32767;

struct gwPartitionCell {
  uint32_t flags;
  int32_t visibilityMask;
  float x, z;  // the near corner
  float box[6];
  QVec3 centre;
  float radius;
  uint8_t spare;
  uint8_t featureCount;  // craters and quicksand
  int16_t entryCount;
  gwCellEntry* entries;
  int32_t clutterCount;
  ClutterInstance* clutter;
  float clutterMinY, clutterMaxY;
  gwClutterTreeNode* clutterTree;
  int32_t clutterTreeSize;
};

// World change bits.
constexpr uint32_t kGwWorldFogState = 0x1;
constexpr uint32_t kGwWorldFogColor = 0x2;
constexpr uint32_t kGwWorldFogRange = 0x4;
constexpr uint32_t kGwWorldFogDensity = 0x8;
constexpr uint32_t kGwWorldCellsDirty = 0x10;
constexpr uint32_t kGwWorldFogAltitude = 0x20;
constexpr uint32_t kGwWorldAllFog = 0x2F;
constexpr int kGwMaxPartitions = 32767;

struct gwWorldData {
  uint32_t flags;
  int32_t dirtyCount;
  int32_t dirtyCapacity;
  gwPartitionCell** dirtyCells;
  int32_t fogState;  // 0 off, 1 linear, 2 exponential
  float fogColor[3];
  float fogNear, fogFar;
  float fogAltitudeHigh, fogAltitudeLow;
  float fogDensity;
  float originX, originZ;
  float width, depth;  // depth is negative
  float farX, farZ;
  float boundMinX, boundNearZ, boundMaxX, boundFarZ;
  int32_t maxDECFeatures;
  int32_t virtualPartitions;
  int32_t wrapColumns, wrapRows;
  int32_t trailColumn, trailRow;  // columns - wrap columns, rows - wrap rows
  float cellWidth, cellDepth;
  float halfCellWidth, halfCellDepth;
  float inverseCellWidth, inverseCellDepth;
  float negHalfDiagonal;
  float toleranceX, toleranceZ;
  int32_t columns, rows;
  gwPartitionCell** grid;  // rows of columns cells
  float unused[3];
  int32_t lightCount;
  gwNode** lightNodes;
  gwLightData** lightData;
  int32_t soundCount;
  gwNode** soundNodes;
  gwSoundData** soundData;
  int32_t gridNotOwned;
};

gwNode* gwWorldNew();
int gwWorldFree(gwNode* world);
int gwWorldSetFogState(gwNode* world, int32_t state);
int gwWorldSetFogColor(gwNode* world, float r, float g, float b);
int gwWorldSetFogRange(gwNode* world, float nearDist, float farDist);
int gwWorldSetFogAltitude(gwNode* world, float low, float high);
int gwWorldSetFogDensity(gwNode* world, float density);
int gwWorldGetFogState(gwNode* world, int32_t* state);
int gwWorldGetFogColor(gwNode* world, float* r, float* g, float* b);
int gwWorldGetFogRange(gwNode* world, float* nearDist, float* farDist);
int gwWorldGetFogAltitude(gwNode* world, float* low, float* high);
int gwWorldGetFogDensity(gwNode* world, float* density);
int gwWorldSetOrigin(gwNode* world, float x, float z);
int gwWorldSetExtents(gwNode* world, float width, float depth);
int gwWorldSetPartition(gwNode* world, float cellWidth, float cellDepth);
int gwWorldSetPartitionInclusionTolerance(gwNode* world, float tx, float tz);
int gwWorldSetPartitionMaxDECFeatureCount(gwNode* world, int32_t n);
int gwWorldSetVirtualPartition(gwNode* world, int on);
int gwWorldSetVirtualPartitionMapSize(gwNode* world, int32_t columns, int32_t rows);
int gwWorldInitVirtualPartitions(gwNode* world);
gwPartitionCell* gwWorldGetCell(gwNode* world, int32_t column, int32_t row);
int gwWorldCellRange(gwNode* world, const float* box, int16_t* range);
int gwWorldCellOfPoint(gwNode* world, float x, float z, int32_t* column, int32_t* row, int32_t* wrappedColumn,
                       int32_t* wrappedRow, int32_t* inside);
int gwWorldClampCellOfPoint(gwNode* world, float x, float z, int32_t* column, int32_t* row);
int gwWorldWrapCell(gwNode* world, int32_t column, int32_t row, int32_t* outColumn, int32_t* outRow,
                    int32_t* inside);
int gwWorldAddChild(gwNode* world, gwNode* node);
int gwWorldRemoveChild(gwNode* world, gwNode* node);
int gwWorldFileChild(gwNode* world, gwNode* node, const float* box, const int16_t* range);
int gwWorldUpdateCellEntry(gwNode* world, gwNode* node, const float* box);
int gwWorldMarkCellDirty(gwNode* world, gwPartitionCell* cell);
int gwWorldAddCellClutter(gwNode* world, const ClutterInstance* instance, int32_t column, int32_t row);
int gwWorldBuildClutterTree(gwNode* world, gwPartitionCell* cell);
int gwWorldAddLight(gwNode* world, gwNode* light);
int gwWorldRemoveLight(gwNode* world, gwNode* light);
int gwWorldAddSound(gwNode* world, gwNode* sound);
int gwWorldRemoveSound(gwNode* world, gwNode* sound);
int gwWorldSetRenderLights(gwNode* world, int noLights);
int gwWorldUpdateLights(gwNode* world);
int gwWorldUpdateSounds(gwNode* world);
int gwWorldUpdate(gwNode* world);

// The render walk's dynamic level of detail: the switch and its target frame time.
extern int32_t gwCameraDynamicLOD;
extern float gwCameraDynamicLODTarget;
int gwCameraSetDynamicLOD(int on, float frameRate);

// The size of one "GWWorld" save entry.
constexpr int kGwWorldSaveBytes = 36;

// ============================================================================
// Window, display, light and object3d
// ============================================================================

struct gwClearPolygon {
  QVec3 vertices[4];
  uint32_t count;  // bits 0-30 the vertices added, bit 31 open
};
constexpr int kGwClearPolygons = 4;
constexpr uint32_t kGwClearPolygonsOn = 0x80000000;

struct gwWindowData {
  int32_t originX, originY;
  int32_t width, height;
  gwClearPolygon clear[kGwClearPolygons];
  uint32_t polygonIndex;  // bits 0-30 the polygon being filled, bit 31 clear polygons on
  int32_t buffer;
  uint16_t* targetPixels;
  int32_t targetWidth, targetHeight, targetPitch;
};

struct gwDisplayData {
  int32_t originX, originY;
  int32_t width, height;
  float clearColor[3];
};

// Light flags.
constexpr uint32_t kGwLightChanged = 0x1;
constexpr uint32_t kGwLightRangeLimited = 0x2;
constexpr uint32_t kGwLightDirectional = 0x4;
constexpr uint32_t kGwLightDirected = 0x8;
constexpr uint32_t kGwLightPoint = 0x10;
constexpr uint32_t kGwLightSaturated = 0x20;
constexpr uint32_t kGwLightSubdivide = 0x40;
constexpr uint32_t kGwLightLightMap = 0x80;
constexpr uint32_t kGwLightStatic = 0x100;
constexpr uint32_t kGwLightBaked = 0x200;
constexpr uint32_t kGwLightBicolored = 0x400;
constexpr uint32_t kGwLightInReach = 0x800;
constexpr uint32_t kGwLightNewFlags = 0x8B3;

struct gwLightData {
  QVec3 orientation;
  QVec3 position;
  QVec3 worldAngles;
  QVec3 worldPosition;
  float reserved1[12];
  QVec3 pointPosition;
  float reserved2[3];
  QVec3 viewPosition;
  QVec3 worldDirection;
  QVec3 viewDirection;
  float diffuseIntensity, ambientIntensity;
  float color[3];
  float ambientColor[3];
  float diffuse[3];
  float ambient[3];
  float combined[3];
  uint32_t flags;
  float range1, range2;
  float range1Sq, range2Sq;
  float inverseSpan;
  int32_t worldCount;
  gwNode** worlds;
};

// Object3d flags.
constexpr uint32_t kGwObjTransformChanged = 0x1;
constexpr uint32_t kGwObjOpacity = 0x2;
constexpr uint32_t kGwObjTint = 0x4;
constexpr uint32_t kGwObjIdentity = 0x8;
constexpr uint32_t kGwObjExplicit = 0x10;
constexpr uint32_t kGwObjCacheStale = 0x20;

struct gwObject3DData {
  uint32_t flags;
  float opacity;
  float tintColor[3];
  float tintFactor;
  QVec3 rotation;
  QVec3 scale;
  QMatrix local;  // the translation is its last row
  QMatrix cached;  // world matrix on a single-parent chain
};

gwNode* gwWindowNew();
int gwWindowSetResolution(gwNode* window, int32_t w, int32_t h);
int gwWindowSetOrigin(gwNode* window, int32_t x, int32_t y);
int gwWindowSetBuffer(gwNode* window, int32_t buffer);
int gwWindowSetClearPolygon(gwNode* window, int on);
int gwWindowAddClearPolygonVertex(gwNode* window, const float* vertex);
int gwWindowCloseClearPolygon(gwNode* window);
int gwWindowRemoveChild(gwNode* window, gwNode* child);

gwNode* gwDisplayNew();
int gwDisplaySetResolution(gwNode* display, int32_t w, int32_t h);
int gwDisplaySetOrigin(gwNode* display, int32_t x, int32_t y);
int gwDisplaySetClearColor(gwNode* display, float r, float g, float b);
int gwDisplayRemoveChild(gwNode* display, gwNode* child);

gwNode* gwLightNew();
int gwLightFree(gwNode* light);
int gwLightRemoveChild(gwNode* light, gwNode* child);
int gwLightSetColor(gwNode* light, float r, float g, float b);
int gwLightSetDiffuseColor(gwNode* light, float r, float g, float b);
int gwLightSetAmbientColor(gwNode* light, float r, float g, float b);
int gwLightSetDiffuse(gwNode* light, float intensity);
int gwLightSetAmbient(gwNode* light, float intensity);
int gwLightGetColor(gwNode* light, float* r, float* g, float* b);
int gwLightSetDirectional(gwNode* light, int on);
int gwLightSetDirectedSource(gwNode* light);
int gwLightSetPointSource(gwNode* light);
int gwLightSetBicolored(gwNode* light, int on);
int gwLightSetSaturated(gwNode* light, int on);
int gwLightSetSubdivide(gwNode* light, int on);
int gwLightSetLightMap(gwNode* light, int on);
int gwLightSetStatic(gwNode* light, int on);
int gwLightSetTranslate(gwNode* light, float x, float y, float z);
int gwLightSetOrientation(gwNode* light, float x, float y, float z);
int gwLightSetRanges(gwNode* light, float r1, float r2);
int gwLightGetRanges(gwNode* light, float* r1, float* r2);
int gwLightGetWorldPlacement(gwNode* light, gwLightData* data);
int gwLightUpdate(gwNode* light);

gwNode* gwObject3DNew();
int gwObject3DResetTransform(gwNode* node);
int gwObject3DAddChild(gwNode* node, gwNode* child);
int gwObject3DRemoveChild(gwNode* node, gwNode* child);
int gwObject3DRotate(gwNode* node, float x, float y, float z);
int gwObject3DAddRotate(gwNode* node, float dx, float dy, float dz);
int gwObject3DScale(gwNode* node, float x, float y, float z);
int gwObject3DTranslate(gwNode* node, float x, float y, float z);
int gwObject3DAddTranslate(gwNode* node, float dx, float dy, float dz);
int gwObject3DSetMatrix(gwNode* node, const float* m);
int gwObject3DGetRotate(gwNode* node, float* x, float* y, float* z);
int gwObject3DGetScale(gwNode* node, float* x, float* y, float* z);
int gwObject3DGetTranslate(gwNode* node, float* x, float* y, float* z);
QMatrix* gwObject3DGetMatrix(gwNode* node);
int gwObject3DSetOpacity(gwNode* node, float value);
int gwObject3DGetOpacity(gwNode* node, float* value);
int gwObject3DSetOpacityIsSet(gwNode* node, int on);
int gwObject3DGetOpacityIsSet(gwNode* node, int* on);
int gwObject3DSetTintOn(gwNode* node, int on);
int gwObject3DSetTint(gwNode* node, const float* color, float factor);
int gwObject3DShadowPass(gwNode* node);

// ============================================================================
// Switch, sound, animate, sequence and LOD
// ============================================================================

// Sound flags.
constexpr uint32_t kGwSoundChanged = 0x1;
constexpr uint32_t kGwSoundPositioned = 0x2;
constexpr uint32_t kGwSound3D = 0x4;
constexpr uint32_t kGwSoundHeld = 0x8;

struct gwSoundData {
  QSound* sound;
  QSndVoice* voice;
  char name[kGwNameChars];
  uint32_t flags;
  QVec3 position;  // in the node's space
  QVec3 worldPosition;
  uint8_t reserved[48];
  int32_t mode;
  float ranges[4];
  int32_t worldCount;
  gwNode** worlds;
};

struct gwSequenceStep {
  gwNode* child;
  float time;
};

struct gwSequenceData {
  int32_t active;
  int32_t repeat;
  int32_t loop;
  int32_t pause;
  int32_t direction;  // +1 or -1
  int32_t current;
  float elapsed;
  int32_t count;
  gwSequenceStep* steps;  // count pairs
};

struct gwLODData {
  int32_t distanceSwitch;
  float nearSq;
  float outer;
  float farSq;
  float fadeLength[3];
  float fadeSwitch[3];
  float fadeTarget[3];
  float boundsScale[3];
  float opacityFadeIn, opacityFadeInSwitch;
  float opacityFadeOut, opacityFadeOutSwitch;
  int32_t uniformScale;
  int32_t morph;
  float morphLengthSq;
};

struct gwAnimateKey {
  QVec3 angles;
  QVec3 translation;
  QVec3 scale;
};

constexpr uint32_t kGwAnimRebuild = 0x1;
constexpr uint32_t kGwAnimRunning = 0x4;
constexpr int16_t kGwTrackEnded = 2;

struct gwAnimateData {
  uint32_t flags;  // 1 matrix to rebuild
  uint32_t state;  // 4 running: the matrix applies
  QMatrix matrix;
  gwAnimateKey* keys;
  QVec3 angles, translation, scale;
  QVec3 angleScale, translationScale, scaleScale;
  float duration;
  float reserved;
  float time;
  float loopStart, loopEnd;
  int16_t trackState;
  int16_t reserved2;
  int16_t keyCount;
  int16_t loopMode;  // -1 plays once
};

// A switch draws child i when bit (i mod 32) of its current state's mask is set.
struct gwSwitchData {
  int32_t state;
  int32_t reserved;
  uint32_t masks[1];
};

int gwSwitchAddChild(gwNode* node, gwNode* child);
int gwSwitchRemoveChild(gwNode* node, gwNode* child);

gwNode* gwSoundNew();
int gwSoundFree(gwNode* node);
int gwSoundRemoveChild(gwNode* node, gwNode* child);
int gwSoundSetName(gwNode* node, const char* name);
int gwSoundSetActive(gwNode* node, int on);
int gwSoundSetTranslate(gwNode* node, float x, float y, float z);
int gwSoundGetTranslate(gwNode* node, float* x, float* y, float* z);
int gwSoundUpdate(gwNode* node);
int gwSoundGetWorldPosition(gwNode* node, gwSoundData* data);

int gwAnimateAddChild(gwNode* node, gwNode* child);
int gwAnimateRemoveChild(gwNode* node, gwNode* child);
int gwAnimateFree(gwNode* node);
int gwAnimateAdvance(gwNode* node);

gwNode* gwSequenceNew();
int gwSequenceAddChild(gwNode* seq, gwNode* child, int32_t index, float time);
int gwSequenceRemoveChild(gwNode* seq, gwNode* child);
int gwSequenceSetActive(gwNode* seq, int32_t value);
int gwSequenceSetRepeat(gwNode* seq, int32_t value);
int gwSequenceSetLoop(gwNode* seq, int32_t value);
int gwSequenceSetPause(gwNode* seq, int32_t value);
int gwSequenceAdvance(gwNode* seq);

gwNode* gwLODNew();
int gwLODAddChild(gwNode* lod, gwNode* child);
int gwLODRemoveChild(gwNode* lod, gwNode* child);
int gwLODSetDistanceSwitch(gwNode* lod, int on);
int gwLODComputeScale(gwNode* lod);
int gwLODSetMorph(gwNode* lod, int on, float length);
int gwLODShadowPass(gwNode* lod);

// ============================================================================
// Database intersection queries
// ============================================================================
//
// Every query starts at a world node, visits only the partition cells that
// can matter and then the world's direct children, and writes its hits into
// caller-owned results. Status: 0 found, 1 nothing found, 3 a node class that
// cannot be queried, 5 null world or class data. One query at a time.

// Options stay in force until changed; callers set them just before a query
// and reset them after.
// gwDIQuerySegment and gwDIQuerySegments stop at their first hit.
void gwDISetFirstHitOnly(int on);
// gwDIQuerySegment skips the nodes whose move stamp is ahead of the frame
// number (those that moved within the last kGwMoveFrames frames).
void gwDISetSkipFutureNodes(int on);
// gwDIQuerySegment tests a model only when its node's move stamp, as a
// signed number, is greater than stamp; off lets every model through.
void gwDISetChangedSince(int on, int stamp);
// gwDIQuerySegment and gwDIQuerySegments skip the nodes whose flags share a
// bit with bits; both set it back to 0 when they end.
void gwDISetExcludeFlags(int bits);

// Ground height under (x, z) at or below y: every altitude surface under the
// point contributes at most one hit. 0 with a hit, else 1.
int gwDIQueryGround(gwNode* world, float x, float y, float z, gwDIResult* result);
// The one ground hit that counts under a position (the highest at or below
// it); always 0, with a count of 0 and a reset zone in the first slot when
// there is none.
int gwDIQueryGroundBelow(gwNode* world, const QVec3* position, gwDIResult* result);
// Ground under up to kGwDIMaxPoints points at once, one result per point;
// hits above heightLimit are dropped. Always 0.
int gwDIQueryGroundPoints(gwNode* world, const QVec3* points, int32_t count, float heightLimit,
                          gwDIResult* results);
// What the segment from start to end crosses. 0 with a hit, else 1.
int gwDIQuerySegment(gwNode* world, float sx, float sy, float sz, float ex, float ey, float ez, gwDIResult* result);
// gwDIQuerySegment, then count becomes the index of the hit nearest to the
// start and secondCount the number of hits. 1 when nothing was hit.
int gwDIQuerySegmentNearest(gwNode* world, const QVec3* start, const QVec3* end, gwDIResult* result);
// Several segments at once: points holds start and end of each pair in turn
// (at most kGwDIMaxPoints points), one result per pair.
void gwDIQuerySegments(gwNode* world, const QVec3* points, int32_t count, gwDIResult* results);
// The proximity nodes whose name begins with prefix (null: any) within
// radius of centre (with useDistance; else every one in the cells the
// radius touches); with lineOfSight, nodes carrying kGwNodeLineOfSight that
// something hides from the centre are left out. 0 with a hit, else 1.
int gwDIQueryNamedInRadius(gwNode* world, const QVec3* centre, const char* prefix, float radius, int useDistance,
                           int lineOfSight, gwDIResult* result);

// ============================================================================
// Camera node and view footprint
// ============================================================================

// Setters answer 0, 5 for a null camera or class data, 3 for another class.
gwNode* gwCameraNew();
int gwCameraAddChild(gwNode* camera, gwNode* child);
int gwCameraRemoveChild(gwNode* camera, gwNode* child);
int gwCameraSetActive(gwNode* camera, int on);
int gwCameraSetSoundListener(gwNode* camera, int on);
int gwCameraSetUnlit(gwNode* camera, int on);
int gwCameraSetObjectHSETest(int on);
int gwCameraSetUnusedOption(int value);
int gwCameraSetWorld(gwNode* camera, gwNode* world);
gwNode* gwCameraGetWorld(gwNode* camera);
int gwCameraSetWindow(gwNode* camera, gwNode* window);
gwNode* gwCameraGetWindow(gwNode* camera);
int gwCameraSetRotate(gwNode* camera, float x, float y, float z);
int gwCameraAddRotate(gwNode* camera, float dx, float dy, float dz);
int gwCameraSetTranslate(gwNode* camera, float x, float y, float z);
int gwCameraAddTranslate(gwNode* camera, float dx, float dy, float dz);
int gwCameraGetTranslate(gwNode* camera, float* x, float* y, float* z);
int gwCameraSetNearFarClip(gwNode* camera, float nearDist, float farDist);
int gwCameraGetNearFarClip(gwNode* camera, float* nearDist, float* farDist);
// Field of view = base / zoom, each held at kGwCameraMaxZoomedFOV.
int gwCameraSetZoom(gwNode* camera, float horizontal, float vertical);
int gwCameraGetZoom(gwNode* camera, float* horizontal, float* vertical);
// The base angles in radians; field of view = base / zoom, without the hold.
int gwCameraSetFOV(gwNode* camera, float horizontal, float vertical);
int gwCameraGetFOV(gwNode* camera, float* horizontal, float* vertical);
int gwCameraSetLODMultiplier(gwNode* camera, float multiplier);
int gwCameraGetLODMultiplier(gwNode* camera, float* multiplier);
int gwCameraBindHorizon(gwNode* camera, gwNode* node);
int gwCameraBindHorizonXZ(gwNode* camera, gwNode* node);
// World matrix, view matrix, frustum planes and corners, the listener.
// The matrix stack is left as it was. 0, 5 for a null camera or data.
int gwCameraUpdate(gwNode* camera);
// The same with the camera moved by offset (x and z) for a wrapped cell;
// null is no offset.
int gwCameraUpdateWrapped(gwNode* camera, const QVec3* offset);
// Moves the bound horizon nodes to the camera; the scene update runs when
// either moved.
int gwCameraMoveHorizons(gwNode* camera);
// A record with count 0, more than 3 ids or a wildcard among its ids changes
// nothing; any other becomes the camera's fixed zone. 0.
int gwCameraSetZone(gwNode* camera, const QIdSet* zone);
int gwCameraGetCurrentZone(QIdSet* zone);
// What the listener camera last handed to the sound output: its world
// position and velocity. 0.
int gwCameraGetListener(QVec3* position, QVec3* velocity);

constexpr float kGwCameraMaxZoomedFOV = 1.396f;

// The camera being rendered, and the zone record of the last rendered camera.
extern gwCameraData* gwCameraCurrentData;
extern QIdSet gwCameraCurrentZone;
// The per-object hidden-surface test of the render walk (on at start).
extern int32_t gwCameraObjectHSETest;
// The offset the last camera update was moved by (zero unless wrapped).
extern QVec3 gwCameraWrapOffset;

// The view footprint: the cells under the camera's view seen from above,
// filed in rings by column plus row distance from the camera's cell, so that
// the render walk visits them near to far.
constexpr int kGwFootprintRings = 50;
constexpr int kGwFootprintRingCells = 30;
constexpr int kGwFootprintPoints = 5;

struct gwFootprintCell {
  int32_t column, row;  // in the grid
  int32_t wrapped;  // 1: seen through a wrapping world at the offset below
  float offsetX, offsetZ;  // its place minus the grid cell's place
  uint32_t clipFlags;  // the frustum planes its sphere straddles
};

struct gwFootprint {
  QVec3 points[kGwFootprintPoints + 1];  // one spare for the hull
  int32_t pointCount;
  int32_t firstColumn, lastColumn, firstRow, lastRow;  // before wrapping
  int32_t ringCount[kGwFootprintRings];
  gwFootprintCell rings[kGwFootprintRings][kGwFootprintRingCells];
};
extern gwFootprint gwCameraFootprint;

// Rebuilds gwCameraFootprint for the camera after its update (the sphere
// test uses the model module's camera, which becomes this one). 0, or 1 when
// the camera's cell cannot be found (no world, no grid): no cells are drawn.
int gwCameraBuildFootprint(gwNode* camera);

// Convex hull of points seen from above (x and z), in place; the array has
// room for count + 1 points. The hull's point count, 0 when it cannot close.
int find_convex_hull_xz(QVec3* points, int32_t count);

// ============================================================================
// Node rendering and the render walk
// ============================================================================

// Draws one node by its class: zone check, render hooks, sphere culling
// against the clip flags on top of gModClipFlagStack, the node's matrix and
// overrides, its model through gModDrawHook and its children. siblings is
// the parent's child count (a lone child inside a tested parent skips the
// test).
void gwNodeRender(gwNode* node, int32_t siblings);

// One frame of the world through a camera on the software renderer: the
// camera's footprint cells ring by ring, the nodes spanning several cells,
// then the deferred lists. overlay: update the 2D overlay and apply the
// screen tint; spanBuffer: prepare the span buffer for this frame. 0, or 5
// for a null camera or camera data.
int gwCameraRender(gwNode* camera, int overlay, int spanBuffer);
// The same on the 3D device.
int gwCameraRenderDirect3D(gwNode* camera, int overlay);
// One node tree through a camera (3D views in menus and the HUD), drawn
// where it stands. 1 for a null camera or tree, else 0.
int gwCameraRenderTree(gwNode* camera, gwNode* root, int direct3D);
// Draws the queued lens flares from first on whose source the camera can see.
void gwCameraTestLensFlares(gwCameraData* camera, int32_t first);

using gwRenderHook = void (*)(gwNode* node);
// Run around the drawing of nodes that ask for them (second flag word bits
// 5 and 6). Null restores the default, which does nothing; the previous
// function is returned.
gwRenderHook gwSetPreRenderHook(gwRenderHook hook);
gwRenderHook gwSetPostRenderHook(gwRenderHook hook);

// Dynamic level of detail steps the LOD multiplier by this much per frame
// between these bounds.
constexpr float kGwDynamicLODStep = 0.05f;
constexpr float kGwDynamicLODMin = 0.6f;
// The multiplier dynamic LOD last gave the cameras (1 at start).
extern float gwCameraDynamicLODMultiplier;

// The walk's state for the frame being drawn.
// The footprint ring being drawn (the hidden-surface tests skip ring 0).
extern int32_t gwRenderRingIndex;
// Depth of nested LOD nodes (0 at the start of each frame).
extern int32_t gwRenderLODDepth;
// Forces the morph weight of every model drawn while on.
void gwRenderSetMorphOverride(int on, float weight);
// Entries on the opacity and tint stacks (0 when empty).
int32_t gwRenderOpacityDepth();
int32_t gwRenderTintDepth();

// ============================================================================
// Node copy and subtree utilities
// ============================================================================

// A copy of the tree by class rules: cameras, object3d and LOD nodes copy;
// a node flagged kGwNodeShared is its own copy. Under an object3d a child
// that cannot be copied is left out; under a camera or LOD it fails the
// copy. Null (reported) when the copy fails; nothing it made stays behind.
// copyModels 0 shares the source's models; else each copy gets a model copy
// made with copyMode. gwNodeCopyTreeEx also shares models without instance
// state when sharePlainModels is set.
gwNode* gwNodeCopyTree(gwNode* node, int copyModels, int copyMode);
gwNode* gwNodeCopyTreeEx(gwNode* node, int copyModels, int copyMode, int sharePlainModels);
// Gives the target the source's model under the copy under way's options;
// 0, or 1 when a model copy could not be made.
int gwNodeSwapModel(gwNode* source, gwNode* target);
// Depth first from the node itself, children from the last to the first.
gwNode* gwNodeFindSubNode(gwNode* node, const char* name);
// The visitor on the node, then on each child's subtree from the last child
// to the first; 1 as soon as a call returns 1, else 0.
int gwNodeVisitUntil(gwNode* node, int (*visitor)(gwNode* node));
// A visitor: 1 for a node whose model has kind 1 and no flags.
int gwNodeHasBasicModel(gwNode* node);
// Sets the dynamic-lighting bit of the models of the tree; the former flag
// word of the last model changed.
uint32_t gwNodeSetLighting(gwNode* node, int on);
// Centre and radius (fast square root) of a box, and of the bounds of eight
// points (24 floats).
void gwBoxSphere(const float* box, QVec3* centre, float* radius);
void gwPointsSphere(const float* points, QVec3* centre, float* radius);

// ============================================================================
// Scene archive stack
// ============================================================================

// Forgets every archive (the scene's end).
void gClsArchiveFreeStack();
