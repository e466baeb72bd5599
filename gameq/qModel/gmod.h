// The model module: models and their store, interned materials and texture
// cycles, the polygon merger, the render state the draw callbacks read, and
// the polygon-level intersection tests behind the scene queries.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gmod_idset.h"
#include "qmath.h"
#include "qrndr_2d.h"

struct QHwTexture;
struct QClipLayers;
struct gwNode;
struct gwCameraData;
struct gwDIHit;
struct gwDIResult;
struct QTextureEntry;

// ============================================================================
// Materials and texture cycles
// ============================================================================

// Material flag word: the low byte is an 8-bit level (255 by default).
constexpr uint16_t kQMatLevelMask = 0x00FF;
constexpr uint16_t kQMatTextured = 0x0100;
constexpr uint16_t kQMatWritable = 0x0200;  // its image keeps pixels for decals
constexpr uint16_t kQMatCycled = 0x0400;
constexpr uint16_t kQMatKept = 0x0800;  // never freed by the sweeps
constexpr uint16_t kQMatReferenced = 0x1000;
constexpr uint16_t kQMatFree = 0x2000;
constexpr uint16_t kQMatMarkUsed = 0x4000;  // marks of the full sweep
constexpr uint16_t kQMatMarkKeep = 0x8000;

struct QMaterialCycle {
  uint32_t loop;  // nonzero loops
  uint32_t stamp;  // presented-frame number of the last advance
  float position;  // in frames
  float speed;  // frames per second
  int32_t frameCount;  // capacity of the frame array
  int32_t framesAdded;
  QTextureEntry** frames;  // owned
};

struct QMaterial {
  uint16_t flags;
  uint16_t packedColor;  // in the current 16-bit pixel format
  float color[3];  // 0..255
  QTextureEntry* texture;
  uint32_t paramWord;
  float params[2];
  int32_t surfaceType;
  QMaterialCycle* cycle;  // owned; none unless cycled
  int16_t prev, next;  // store list links (indices)
};

constexpr int kQMatBlockSize = 1000;
// List links are 16-bit signed, so the store never grows past this.
constexpr int kQMatMaxBlocks = 32;
constexpr int kQMatMaxSurfaceTypes = 100;

QMaterial* gModMaterialDefaults(QMaterial* tmpl);
// Equality may write: when exactly one of the two has surface type 0, it
// takes the other's type.
QMaterial* gModInternMaterial(QMaterial* tmpl);
QMaterial* gModAddMaterial(const QMaterial* tmpl);
int gModMaterialsCompare(QMaterial* candidate, QMaterial* tmpl);
void gModFreeMaterial(QMaterial* material);

int32_t gModMaterialIndex(QMaterial* material);
QMaterial* gModMarkMaterial(int32_t index);
QMaterial* gModFindTextureMaterial(const QTextureEntry* texture);
int32_t gModGetMaterialCount();
int32_t gModGetMaterialArraySize();
int gModSetMaterialArraySize(int32_t size);
int gModSetMaterialSurface(QMaterial* material, int32_t type);
int32_t gModSurfaceTypeOfName(const char* name);
int32_t gModGetSurfaceTypeCount();
const char* gModGetSurfaceTypeName(int32_t type);
void* gModLoadMaterialList(const char* fileName);

int gModMakeCycledMaterial(QMaterial* material, int32_t frames);
int gModAddCycleFrame(QMaterial* material, QTextureEntry* texture);
int SetCycleTextureLoop(QMaterial* material, uint32_t loop);
int SetCycleTextureSpeed(QMaterial* material, float speed);
void gModAdvanceCycle(QMaterial* material);

int32_t gModMarkUsedMaterials();
int32_t gModFreeMarkedMaterials(int32_t models);
int gModNoOp();
int32_t gModCompact(int prepare, int sweep);
void gModReleaseMaterialTextures();
void gModResetMaterials();
void gModFreeAllMaterials();

// Materials section of the scene archive. Write: nonzero, 0 after a failed
// write. Read: the material base (the array size before reading), -1 when the
// section cannot be read or is not sound (the store is then as it was).
int32_t gModWriteMaterials(FILE* file);
int32_t gModReadMaterials(FILE* file);
// Takes back the materials from index base on that no model in use refers
// to (a failed scene read's); the store's blocks from there go too when none
// is left in them.
void gModTruncateMaterials(int32_t base);

// ============================================================================
// Model records
// ============================================================================

// Model kinds.
constexpr uint32_t kQModKindOrdinary = 0;
constexpr uint32_t kQModKindFacade = 1;
constexpr uint32_t kQModKindPoints = 2;

// Model flags.
constexpr uint32_t kQModDynamicLight = 0x01;
constexpr uint32_t kQModFogged = 0x02;
constexpr uint32_t kQModWorldTextures = 0x04;
constexpr uint32_t kQModMorph = 0x08;
constexpr uint32_t kQModScroll = 0x10;
constexpr uint32_t kQModBackLit = 0x20;
constexpr uint32_t kQModFacadeCentroid = 0x40;
constexpr uint32_t kQModMerged = 0x80;
// Its vertex colours carry the sun pre-lighting (kept with the model, so that
// a stored and reloaded world is not darkened again).
constexpr uint32_t kQModPreLit = 0x100;

// Polygon flag word.
constexpr uint32_t kQPolyCountMask = 0x03FF;
constexpr uint32_t kQPolyTwoSided = 0x0400;
constexpr uint32_t kQPolyProperty = 0x0800;
constexpr uint32_t kQPolyNormals = 0x1000;
constexpr uint32_t kQPolyStrip = 0x2000;
constexpr uint32_t kQPolyInOut = 0x4000;

// The drawing buffers hold this many vertices; a model stays under 90 % of it.
constexpr int kQModMaxVertices = 1024;
constexpr int kQModVertexLimit = 921;  // the largest count below 921.6
constexpr int kQModMaxPolyVertices = 57;  // the largest count below 57.6
constexpr int kQModMaxStripVertices = 64;
constexpr int kQModMaxLayers = 8;
constexpr int kQModBlockSize = 750;

struct QTexCoord {
  float u, v;
};

struct QPolygon {
  uint32_t flags;  // bits 0-9 the vertex count
  int32_t priority;
  int32_t* vertexIndices;
  int32_t* normalIndices;  // present with kQPolyNormals
  int32_t layerCount;
  QMaterial** layerMaterials;  // shared, not owned
  QTexCoord** layerCoords;  // layerCount arrays of vertex-count pairs, or null
  QVec3* colors;  // 0..255 per vertex
  uint32_t* scratch;  // per vertex, for the drawing code
  QIdSet idSet;
};

inline int32_t gModPolyVertexCount(const QPolygon* p) { return static_cast<int32_t>(p->flags & kQPolyCountMask); }
inline QMaterial* gModPolyMaterial(const QPolygon* p) {
  return p->layerCount > 0 && p->layerMaterials ? p->layerMaterials[0] : nullptr;
}

// A halo or billboard; the words this module does not name belong to the
// drawing code and are stored and copied as they are. The drawing reads
// words1 as {blink, period (f32)} and words4 as {timer (f32), state (low
// half: point index, high half: second colour), depth offset (i16)}.
struct QModelHalo {
  uint32_t kind;
  uint32_t words1[2];
  int32_t pointCount;
  uint32_t words4[3];
  float red, green, blue;  // 0..255
  uint32_t packedColor;
  QVec3* points;  // owned
  // The renderer keeps a pointer to this block with each queued halo sprite.
  // Its unused word holds the frame stamp of the last timer step.
  union {
    uint32_t words12[7];
    QRndrHalo sprite;
  };
};
static_assert(sizeof(QRndrHalo) == 7 * sizeof(uint32_t), "the sprite block spans the last seven words");

struct QModelMaterialGroup {
  QMaterial* material;
  uint32_t polygonCount;
  QPolygon* first;
};

struct QModel3D {
  uint32_t kind;
  uint32_t facadeMode;
  uint32_t flags;
  int32_t useCount;
  int32_t polygonCount;
  int32_t vertexCount;
  int32_t normalCount;
  int32_t morphCount;
  int32_t haloCount;
  float morphWeight;
  float uScrollSpeed, vScrollSpeed;
  uint32_t scrollStamp;
  QPolygon* polygons;
  QVec3* vertices;
  QVec3* normals;
  QModelHalo* halos;
  QVec3* morphs;
  QVec3 centre;
  float radius;
  int32_t lastHit;
  int32_t groupCount;
  QModelMaterialGroup* groups;
  int32_t link;  // next free record while free
};

// Store and life cycle.
QModel3D* gModNewModel();
// Gives every polygon of the model whose zone record is unrestricted (count
// 0) the record of the one zone id; restricted records are kept. A null model
// is ignored.
void gModSetDefaultZone(QModel3D* model, int id);
int gModFreeModel(QModel3D* model);
int gModAddUse(QModel3D* model);
int gModDropUse(QModel3D* model);
int32_t gModGetUseCount(QModel3D* model);
int32_t gModGetUsedModelCount();
int32_t gModGetModelCount();
int gModSetModelArraySize(int32_t count);
int32_t gModModelIndex(const QModel3D* model);
QModel3D* gModModelAt(int32_t index);
// 1 for a free record, 0 for one in use, -1 for an index outside the store.
int gModModelIsFree(int32_t index);
QModel3D* gModCopyModel(const QModel3D* source, int copyMaterials, int onlyInstanceMaterials);

// Construction. Result 0 added, 2 added in pieces, 1 refused (nothing of the
// polygon stays in the model).
int gModAddPolygon(QModel3D* model, int32_t vertexCount, const QVec3* positions, const QVec3* normals,
                   const QTexCoord* const* layerCoords, int morphFlag, const QVec3* morphPositions,
                   int32_t layerCount, QMaterial* const* layerMaterials, int32_t priority, int twoSided,
                   int propertyBit, const QIdSet* idSet, const QVec3* colors);
int32_t gModCompactMaterials(QModel3D* model);
float gModGetWeldTolerance();
float gModSetWeldTolerance(float value);
double gModSetCoplanarTolerance(double value);
double gModGetCoplanarTolerance();
double gModSetColinearTolerance(double value);

// Bounds into box (minimum x, y, z, then maximum x, y, z); also sets the
// model's centre and radius.
void gModComputeBounds(QModel3D* model, float* box);

// Per-model setters.
int gModSetPriority(QModel3D* model, int32_t value);
int32_t gModSetShowBackFace(QModel3D* model, int on);
int gModSetPolygonColor(QModel3D* model, int32_t polygon, const QVec3* colors, int32_t count);
int gModSetPolygonColors(QModel3D* model, int32_t first, int32_t last, const QVec3* colors, int32_t count);
uint32_t gModSetLightingFlag(QModel3D* model, int on);
int gModSetModelKind(QModel3D* model, uint32_t kind);
int gModSetMorphVertices(QModel3D* model, float height, const int32_t* keepList, int32_t keepCount,
                         int32_t minUses);
int gModSetModelTint(QModel3D* model, float value);
int gModRelinkMaterials(QModel3D* model, int separate);
int gModHasInstanceState(const QModel3D* model);

// Texture cycles through a model.
int gModSetCycleTexture(QModel3D* model, int32_t frames);
int gModSetCycleLoop(QModel3D* model, uint32_t loop);
int gModAddCycleTexture(QModel3D* model, QTextureEntry* texture);
int gModSetCycleSpeed(QModel3D* model, float speed);
int32_t gModStepCycles(QModel3D* model, int32_t frame);
int gModResetCycles(QModel3D* model);

// Models section of the scene archive. Write: the capacity, 0 after a failed
// write (or for an empty store). Read: the model index at which the archive's
// records begin, -1 when the section cannot be read or is not sound (the
// store is then as it was). gModReadModel: one model of the section that
// begins at the file's position, or null.
int32_t gModWriteModels(FILE* file);
int32_t gModReadModels(FILE* file, int32_t materialBase);
QModel3D* gModReadModel(FILE* file, int32_t index, int32_t materialBase);

// ============================================================================
// Polygon merger
// ============================================================================

void gModMergePolygons(QModel3D* model, int32_t stripLimit, int32_t polygonLimit);
void gModExpandStrips(QModel3D* model);
int gModGetMergeEnable();
// The model renderer's polygon merging (video open turns it on in Direct3D mode).
void gModSetMergeEnable(int on);

// ============================================================================
// Module life cycle and render state
// ============================================================================

int gModInit();
int gModShutdown();
// 0, or -1 when the drawing buffers cannot be had (the module stays stopped).
int gModStart();
int gModStop();
int gModBindFlags(const char* name, int32_t value);

// The draw callback the render walk calls for each visible object3d node.
using QModDrawHook = int (*)(gwNode* node, uint32_t clipFlags);
extern QModDrawHook gModDrawHook;
int gModDrawSoftware(gwNode* node, uint32_t clipFlags);
int gModDrawDirect3D(gwNode* node, uint32_t clipFlags);
// The Direct3D drawing's batch buffers (polygon and layer records): 0, or -1
// when they cannot be had.
int gModAllocBatchBuffers();
void gModFreeBatchBuffers();

// The graphics flags word (bit 0: dynamic lighting of models).
extern int32_t* gModGfxFlags;

// The layers of the record the batch hook draws next (null: none), set by
// the model renderer before it calls the hook.
extern const QClipLayers* gModBatchLayers;
// 1 on, 0 automatic (on with exactly 3 stages and 2 textures), else off.
extern int32_t gModMultiTexture;
// The model renderer's debug switch (the point hook then dumps the states).
extern int32_t gModDebugDraw;

struct QModViewState {
  gwCameraData* camera;
  float nearDist, farDist;
  float viewLeft, viewTop, viewRight, viewBottom;
  float lastColumn, lastRow;
  float clipLeft, clipTop, clipRight, clipBottom;
  uint32_t clipFlags;  // of the node being drawn
  float minDoubledArea;
};
extern QModViewState gModView;

struct QModRenderState {
  float backFaceTolerance;
  float inverseZTolerance;
  int32_t paletteShading;
  int32_t vertexShading;
  int32_t halos;
  int32_t shadows;
  int32_t forceTransparent;
  float opacity;
  int32_t tintOn;
  float tintColor[3];
  float tintAmount;
  float texWorldScale[2];
  float texWorldBase[2];
};
extern QModRenderState gModRender;

struct QModFogState {
  int32_t state;  // 0 off, 1 fogged models, 2 every model
  int32_t linear;
  float color[3];  // 0..1
  float nearDist, nearSq;
  float farDist, farSq;
  float invRange;
  float altHigh, altLow;
  float invHeight;
  float density;
};
extern QModFogState gModFog;

extern int32_t gModBakeAllowed;

// Clip flags of the node levels the render walk descends through.
constexpr int kQModClipStackDepth = 64;
extern uint32_t gModClipFlagStack[kQModClipStackDepth];
extern uint32_t* gModClipFlagTop;

// Drawing buffers: one face normal per polygon (null while stopped), and the
// transformed vertices and normals of the model being drawn or tested.
extern QVec3* gModFaceNormals;
extern QVec3 gModXformVertices[kQModMaxVertices];
extern QVec3 gModXformNormals[kQModMaxVertices];

// View.
int gModSetCamera(gwCameraData* camera);
void gModGetViewport(float* first, float* second);
uint32_t gModProjectPoint(const QVec3* point, QVec3* screen);
void gModTransformPoints(const QVec3* in, QVec3* out, int32_t count);

// Switches and per-draw overrides.
float gModSetBackFaceTolerance(float value);
float gModGetBackFaceTolerance();
int gModSetInverseZTolerance(float value);
int gModSetPaletteShading(int on);
int gModSetVertexShading(int on);
int gModSetHalos(int on);
int gModSetShadows(int on);
int gModGetShadows();
int gModSetForceTransparent(int on);
float gModSetOpacity(float opacity);
void gModSetTint(const float* color, float amount);
float gModSetTextureWorldScale(float u, float v);
float gModSetTextureWorldBase(float u, float v);

// Fog.
int32_t gModSetFogState(int32_t state);
int32_t gModGetFogState();
float gModSetFogNear(float distance);
float gModGetFogNear();
float gModSetFogFar(float distance);
float gModSetFogAltitudeHigh(float height);
float gModSetFogAltitudeLow(float height);
float gModSetFogDensity(float value);
int32_t gModSetFogLinear(int32_t on);
void gModSetFogColor(const float* color);
void gModApplyFogColor();

// Texture scrolling and stamping.
int gModSetTextureScroll(QModel3D* model, int on, float uSpeed, float vSpeed);
int gModScrollTexture(QModel3D* model);
int32_t gModSetWriteTextureType(int32_t slot);
QTextureEntry* gModSetWriteTextureMap(QTextureEntry* entry);
int gModIsWriteTextureOn();
void gModSetStampCoords(float u, float v);
void gModGetStampCoords(float* u, float* v);
int gModIsWriteTexture(const QTextureEntry* entry);
int gModStampTexture(const gwDIHit* hit);

// ============================================================================
// Intersection tests
// ============================================================================

// Active flags are one int per point or pair; the multi tests clear nothing
// in them (each polygon works on its own copy).
int gModDIModelPoint(QModel3D* model, gwDIHit* hit, const QVec3* point);
void gModDIModelPoints(gwNode* node, QModel3D* model, const QVec3* points, const int32_t* active,
                       int32_t count, float heightLimit, gwDIResult* results);
int gModDIPolyPoints(gwNode* node, gwDIResult* results, const QVec3* points, const int32_t* active,
                     int32_t count, float heightLimit, const QVec3* vertices, int32_t vertexCount,
                     const QPolygon* polygon);
int gModDIModelSegment(QModel3D* model, gwDIHit* hit, const QVec3* start, const QVec3* end);
int gModDIBoxSegment(const QVec3* corners, gwDIHit* hit, const QVec3* start, const QVec3* end);
int gModDIPolyPoint(gwDIHit* hit, float x, float z, const QVec3* vertices, int32_t vertexCount);
int gModDIPolySegment(gwDIHit* hit, const QVec3* start, const QVec3* end, const QVec3* vertices,
                      int32_t vertexCount, int twoSided);
int gModDIPolySegmentUV(gwDIHit* hit, const QVec3* start, const QVec3* end, const QVec3* vertices,
                        const QTexCoord* coords, float* outUV, int32_t vertexCount, int twoSided);
void gModDIModelSegments(gwNode* node, QModel3D* model, const QVec3* segmentPoints, const int32_t* active,
                         int32_t pairCount, gwDIResult* results);
// Return the number of hits added; done is 1 when every active pair hit.
int gModDIPolySegments(gwNode* node, gwDIResult* results, const QVec3* segmentPoints, const int32_t* active,
                       int32_t pairCount, const QVec3* vertices, int32_t vertexCount, const QPolygon* polygon,
                       int* done);
int gModDIPolySegmentsUV(gwNode* node, gwDIResult* results, const QVec3* segmentPoints, const int32_t* active,
                         int32_t pairCount, const QVec3* vertices, int32_t vertexCount, const QTexCoord* coords,
                         float* outUV, const QPolygon* polygon, int* done);
int gModDIBoxSegments(gwNode* node, gwDIResult* results, const QVec3* segmentPoints, const int32_t* active,
                      int32_t pairCount, const QVec3* corners);
int gModDIPointInPolygonInit(const QVec3* points, int32_t count);
int gModDIPointInPolygon(const QVec3* point, float tolerance);
int gModDITriplesNear(const float* a, const float* b);
int gModDITriplesApart(const float* a, const float* b);

// ============================================================================
// Software model drawing
// ============================================================================

// Model shade flags: what reaches a model for the current camera.
constexpr int32_t kQModShadeFog = 0x1;
constexpr int32_t kQModShadeLights = 0x2;
constexpr int32_t kQModShadeTint = 0x4;

// Shade modes of a textured polygon on the software path.
constexpr int32_t kQModShadeModeNone = 0;
constexpr int32_t kQModShadeModeFog = 0x8;
constexpr int32_t kQModShadeModeLights = 0x10;

// Fog, scene lights and tint for the model about to be drawn (the top of the
// matrix stack is its model-to-camera matrix); with more than one source it
// also sets the renderer's ambient shade colour to their blend.
int32_t gModModelShadeFlags(QModel3D* model);
// The average of the vertex references of all polygons (morph included);
// (0, 0, 0) for a model without polygons.
void gModModelCentroid(const QModel3D* model, QVec3* out);
// One halo point (model space) with a packed colour as a sprite; the
// Direct3D mode answers 1 when it appended a full-strength halo vertex.
int gModDrawHalo(const QVec3* point, uint32_t colour, QModelHalo* halo);
int gModDrawHaloDirect3D(const QVec3* point, uint32_t colour, QModelHalo* halo);
// Steps a halo's blink or chase timer by the frame delta, at most once per
// presented frame however many views draw the model.
void gModStepHalo(QModelHalo* halo);

// ============================================================================
// Lights and vertex lighting
// ============================================================================

struct gwLightData;
struct QClipPolygon;
struct QImgShadeRecord;

constexpr int32_t MAX_LIGHTS = 128;

struct QModLightEntry {
  gwLightData* light;
  gwNode* node;
  int32_t full;  // the whole model lies within its inner range (or it has none)
  int32_t reaches;
  float intensity;  // per-model weight of its colour, set by the software selection
};

// The active lights of the world being rendered, rebuilt once per render.
struct QModLightTable {
  int32_t sunIndex;  // the last directed source collected, -1 for none
  QModLightEntry entries[MAX_LIGHTS];
  int32_t count;
  int32_t anyLights;
  gwNode** nodes;  // as the collection was given them
  gwLightData** lights;
  int32_t given;
  // The Direct3D drawing's lists of the entries that reach the current model.
  QModLightEntry* directed[MAX_LIGHTS + 1];
  QModLightEntry* point[MAX_LIGHTS + 1];
  QModLightEntry* spot[MAX_LIGHTS + 1];
};
extern QModLightTable gModLightTable;

// The software renderer's palette shade records that the lighting selects:
// colour, second colour, amount and valid (1) in the record's four fields.
using gModShadeRecord = QImgShadeRecord;
extern gModShadeRecord gModSunShade;  // the sun's colour over the fog colour
extern gModShadeRecord gModLightShade;  // the sun's colour alone

// The lights a world hands to the lighting for one render: its light nodes
// and their records (count 0 for an unlit camera).
void gModCollectLights(gwNode** nodes, gwLightData** lights, int32_t count);
// Empties the table (the module's init).
void gModResetLights();
// The sun's node, or null.
gwNode* gModGetDirectedLight();
// Marks the entries that reach a model (eye-space bounding centre and
// radius); the number of them.
int32_t gModSelectLightsSoftware(const QVec3* centre, float radius);
int32_t gModSelectLightsDirect3D(const QVec3* centre, float radius);
// Lights the current software polygon (gModSoftPolygon: positions in, levels
// and shadow values out in its attribute words 3 and 0). shadeMode points at
// the caller's shade mode (8: fogged); shadeFlags: in, 0x80 sun ambient only
// and bit 0 per-vertex shading allowed; out, 0x40 the levels vary. mode: 0x2
// lights, 0x4 tint. 1 when a shade set was chosen.
int gModLightPolygonSoftware(const QVec3* faceNormal, int32_t vertexCount, int32_t* shadeMode, int32_t* shadeFlags,
                             const uint16_t* palette, int32_t mode);
// Lights the current software polygon as one colour and shades *colour; 1
// when lit.
int gModLightFlatPolygonSoftware(const QVec3* faceNormal, int32_t vertexCount, int32_t* colour, float minimumLevel,
                                 int32_t sunAmbientOnly, int32_t mode);
// Direct3D lighting.
void gModSortLightsDirect3D();
void gModBakeStaticLights(QModel3D* model);
int gModLightPolygonDirect3D(QClipPolygon* polygon, int32_t vertexCount, const float* staticValues, int32_t mode);
int gModHasLightMapLight(const QClipPolygon* polygon);
// The Direct3D drawing's diffuse colours of a record: its attribute colours
// (0..255, each rounded up from value + 0.5) under the opacity's alpha.
void gModPackVertexColours(QClipPolygon* polygon);
// Light subdivision of Direct3D records: see the subdivision section below.

// The light modulation field: drifting cloud shade on the sun's light, a
// factor over the ground's x and z.
int32_t gModLightFluctuateEnable(int32_t flag);
// A period or wavelength of 0 switches the field off.
void gModLightFluctuateSetPeriod(float period);
void gModLightFluctuateSetWavelength(float wavelength);
float gModLightFluctuateSetBaseAndAmp(float base, float amplitude);
void gModLightFluctuateAdvance(float dt, const float* drift);
float gModLightFluctuateAt(float x, float z);
// Back to the start-up values (off).
void gModLightFluctuateReset();

// ============================================================================
// Damage decals
// ============================================================================

struct QImage;

// Punches the hole's 8-bit mask into the skin texture at the stamp
// coordinates of the last model hit, letting the underskin show through.
// Low byte 1 on success, 0 when refused (the texture is then unchanged).
int gModApplyCookie(QTextureEntry* texture, QImage* underskin, QImage* hole, const gwDIHit* hit);

// ============================================================================
// Projected shadows
// ============================================================================

// A vehicle's soft shadow: its models flattened along the sun onto the
// ground plane, rasterised, blurred into a grey ramp and uploaded as a
// texture that the Direct3D drawing lays over the ground below it.
struct QShadow {
  gwNode* owner;
  float x, y, z;  // the caster's reference point (world)
  float groundX, groundZ;  // the reference point carried down to the ground
  uint32_t colour;  // packed darkest shade in the low half; its low five bits set the ramp
  float groundHeight;
  float slopeX, slopeZ;  // Lx / Ly and Lz / Ly of the last render's light
  float slopeLength;
  float minX, minZ, maxX, top, maxZ;  // ground bounds; top is the caster's highest y plus 2
  float invWidth, invDepth;  // 1 / (maxX - minX), 1 / (maxZ - minZ)
  QVec3 viewDirection;  // (slopeX, 1, slopeZ) in eye space, each frame
  int32_t enabled;
  QTextureEntry* texture;  // owned: image, hardware texture and name
  QShadow* prev;
  QShadow* next;
};

constexpr int kQShadowMaxListed = 200;

// Switches shadows on in Direct3D mode when the device can draw them.
void gModShadowInit();
QShadow* gModShadowNew();
void gModShadowFree(QShadow* shadow);
void gModShadowSetSize(QShadow* shadow, int32_t width, int32_t height);
void gModShadowSetOwner(QShadow* shadow, gwNode* node);
void gModShadowSetPosition(QShadow* shadow, const QVec3* point);
void gModShadowSetColor(QShadow* shadow, uint32_t colour);
void gModShadowSetEnabled(QShadow* shadow, int32_t flag);
// 0 when rendered; 1 when nothing was done (the image is then unchanged).
int gModShadowRender(QShadow* shadow, const QVec3* lightDirection, float groundHeight);
void gModShadowUpload(QShadow* shadow);
void gModShadowReleaseTexture(QShadow* shadow);
// Shadow pass: one model into the current shadow image, and a child node by class.
void gModShadowRenderModel(QModel3D* model);
void gModShadowRenderNode(gwNode* node);
// The per-frame lists: the enabled shadows (at most 200), their eye-space
// view directions, those whose ground bounds overlap a box (minimum and
// maximum corner; y unused), and which of the two lists the camera reads.
void gModShadowCollect();
void gModShadowPrepareView();
void gModShadowCull(const float* box);
void gModShadowSelectCollected();
void gModShadowSelectCulled();
// The camera's shadow list and its length, read by the Direct3D drawing.
extern QShadow** gModShadowCameraList;
extern int32_t gModShadowCameraCount;
// The first shadow of the module's list (shadows link through next).
QShadow* gModShadowFirst();

// ============================================================================
// Particle emitters and wind
// ============================================================================

struct QPuffer;
struct QPuffParticle;

// Puffers on (and the wind reset); with createTick, a tick node that runs
// gModPufferTick each frame is made when none exists.
void gModPufferStart(int createTick);
void gModPufferTickInit();
void gModPufferStop();
// None while puffers are off.
QPuffer* gModPufferNew();
// The puffer count left, 0 when it was not listed.
int32_t gModPufferFree(QPuffer* puffer);
void gModPufferSetEnabled(QPuffer* puffer, int on);
void gModPufferSetNode(QPuffer* puffer, gwNode* node);
void gModPufferSetPosition(QPuffer* puffer, const QVec3* v);
void gModPufferSetVelocity(QPuffer* puffer, const QVec3* v);
void gModPufferSetVelocityOffset(QPuffer* puffer, const QVec3* v);
void gModPufferSetVelocityMin(QPuffer* puffer, const QVec3* v);
void gModPufferSetVelocityMax(QPuffer* puffer, const QVec3* v);
void gModPufferSetAcceleration(QPuffer* puffer, const QVec3* v);
void gModPufferSetDistanceDriven(QPuffer* puffer, int on);
void gModPufferSetInterval(QPuffer* puffer, float interval);
void gModPufferSetSizeMin(QPuffer* puffer, float v);
void gModPufferSetSizeMax(QPuffer* puffer, float v);
void gModPufferSetLifetimeMin(QPuffer* puffer, float v);
void gModPufferSetLifetimeMax(QPuffer* puffer, float v);
void gModPufferSetStartAgeMin(QPuffer* puffer, float v);
void gModPufferSetStartAgeMax(QPuffer* puffer, float v);
void gModPufferSetJitter(QPuffer* puffer, float v);
void gModPufferSetDrag(QPuffer* puffer, float v);
void gModPufferSetWindFactor(QPuffer* puffer, float v);
void gModPufferSetDepthBias(QPuffer* puffer, float v);
void gModPufferSetBurstCount(QPuffer* puffer, int32_t count);
void gModPufferSetNearFade(QPuffer* puffer, float start, float end);
void gModPufferSetFarFade(QPuffer* puffer, float start, float end);
void gModPufferClearTextures(QPuffer* puffer);
void gModPufferAddTexture(QPuffer* puffer, QTextureEntry* texture);
void gModPufferAddTimedTexture(QPuffer* puffer, float startTime, QTextureEntry* texture);
void gModPufferClearColorKeys(QPuffer* puffer);
void gModPufferAddColorKey(QPuffer* puffer, float red, float green, float blue, float alpha, float time);
void gModPufferClearSizeKeys(QPuffer* puffer);
void gModPufferAddSizeKey(QPuffer* puffer, float time, float size);
// Per frame: the tick node's action (wind, emission, motion; dt is the frame
// time), and the drawing of every particle after the world.
void gModPufferTick(gwNode* node);
void gModPufferUpdate(QPuffer* puffer, float dt);
void gModPufferDrawAll();
// What the tests and tools look at.
int32_t gModPufferCount();
int32_t gModPufferParticleCount();
const QPuffParticle* gModPufferParticleAt(int32_t index);
void gModGetWindVelocity(QVec3* out);
gwNode* gModPufferTickNode();

// ---- wind and sun pre-lighting (set from scene scripts) --------------------------
void gModSetWindStaticVelocity(const QVec3* velocity);
void gModSetWindRandomMaxSpeed(float speed);
void gModSetWindRandomAccel(float value);
void gModSetWindRandomAngVel(float value);
// ---- light subdivision (Direct3D path) -----------------------------------------------

constexpr int kQSubdivMaxLayers = 8;
constexpr int kQSubdivMaxLights = 128;
// Scratch store capacities: splitting stops when either is full.
constexpr int kQSubdivMaxVertices = 1024;
constexpr int kQSubdivMaxTriangles = 2048;
constexpr int kQSubdivPasses = 6;

struct gModSubdivVertex {
  QVec3 position;  // camera space
  QVec3 screen;  // x, y, depth
  QTexCoord uv;  // first layer
  QTexCoord layerUV[kQSubdivMaxLayers];
  float layerColor[kQSubdivMaxLayers][3];  // light-map layers
  float white;  // 0..1, the fog factor
  float base[3];
  float material[3];
  float lit[3];  // 0..255
  int32_t boundary;  // made on an edge of the incoming polygon
};

struct gModSubdivTriangle {
  int32_t v[3];
  int32_t neighbour[3];  // across (v0, v1), (v1, v2), (v2, v0); -1 on the polygon's edge
  int32_t active;
  int32_t spare;
};

// Reads the Direct3D polygon record: positions (camera space), its screen
// vertices in hwVertices (x, y, and the depth near / z in z; rhw is not yet packed), attribute words 0-2
// the lit colour, 4 the fog blend and 5-7 the material colour, its layers
// and flags (0x8 fogged, 0x10 lit colour, 0x400 light-mapped).
int gModNeedsSubdivision(const QClipPolygon* polygon);
// 1 when it drew the polygon subdivided (a layered polygon's triangles carry
// its layers); 0 when no subdividing light is near: the caller draws it normally.
int gModDrawSubdividedDirect3D(QClipPolygon* polygon);
// 1 when the edge was split, 0 when a store is full.
int gModSubdivSplitEdge(QClipPolygon* polygon, int32_t triangle, int32_t edge);
void gModLightSubdivVertex(gModSubdivVertex* vertex);
// The stores as the last subdivision left them.
const gModSubdivVertex* gModSubdivVertices(int32_t* count);
const gModSubdivTriangle* gModSubdivTriangles(int32_t* count);
// Test hook: stores of at most this many vertices and triangles (-1: full size).
void gModSubdivTestLimit(int32_t vertices, int32_t triangles);

// Pre-lights "world1" with "sunlight": vertex colours where the way toward
// the sun is blocked fall to a fifth, once per model. 0 when done, 1 when
// there is no such light of the light class or no such world.
int gModPreLightWorld();
int gModPreLightWorldTree(gwNode* world);
void gModPreLightNode(gwNode* node);
void gModPreLightObject3D(gwNode* node);
void gModPreLightModel(QModel3D* model);
