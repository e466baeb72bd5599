// Scene archives: a built world written and read back equal node by node and
// model by model (textures through the archive's directory), the archive
// stack with its time stamp and model reloads, and archives that must be
// refused without leaving anything behind.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gcls_record.h"
#include "plat_files.h"
#include "qerr.h"
#include "qimg.h"
#include "scene_support.h"

namespace {

using scenetest::SceneTest;

// Byte positions in the archive header: the first word holds the number of node records, the
// second the file offset of the first record. recordOf() walks the records with them.
constexpr int kHeaderNodeCount = 28;
constexpr int kHeaderNodeOffset = 36;

int32_t wordAt(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  // Copied bytewise because a position in the file need not be aligned for an int32_t. The caller
  // must keep at + 4 within the bytes.
  std::memcpy(&v, &b[at], 4);
  return v;
}
void putWord(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

// Pool indices stand in for pointers, which differ between a built scene and the one read back,
// while the indices must be the same.
std::string idx(const gwNode* n) { return n ? std::to_string(gwNodeGetPoolIndex(n)) : "-"; }

void floats(std::ostringstream& o, const float* f, int n) {
  for (int i = 0; i < n; ++i) o << f[i] << ' ';
}

std::string materialText(const QMaterial* m) {
  if (!m) return "none";
  std::ostringstream o;
  o << m->flags << ' ';
  floats(o, m->color, 3);
  o << "tex=" << (m->texture ? m->texture->name : "-");
  if (m->cycle) {
    o << " cycle " << m->cycle->speed << ':';
    for (int32_t i = 0; i < m->cycle->framesAdded; ++i)
      o << ' ' << (m->cycle->frames[i] ? m->cycle->frames[i]->name : "-");
  }
  return o.str();
}

// Flattens the model into one string, so that two models are equal when their strings are.
// Coordinates are optional twice over: the array of layers may be null, and so may one layer in
// it.
std::string modelText(const QModel3D* m) {
  if (!m) return "no model";
  std::ostringstream o;
  o << "model " << m->kind << ' ' << m->flags << ' ' << m->vertexCount << 'v';
  for (int32_t i = 0; i < m->vertexCount; ++i) o << ' ' << m->vertices[i].x << ',' << m->vertices[i].y << ',' << m->vertices[i].z;
  for (int32_t p = 0; p < m->polygonCount; ++p) {
    const QPolygon& poly = m->polygons[p];
    o << " | poly " << poly.flags << ':';
    for (int32_t v = 0; v < gModPolyVertexCount(&poly); ++v) o << ' ' << poly.vertexIndices[v];
    for (int32_t l = 0; l < poly.layerCount; ++l) {
      o << " [" << materialText(poly.layerMaterials[l]) << ']';
      if (poly.layerCoords && poly.layerCoords[l])
        for (int32_t v = 0; v < gModPolyVertexCount(&poly); ++v)
          o << ' ' << poly.layerCoords[l][v].u << '/' << poly.layerCoords[l][v].v;
    }
  }
  return o.str();
}

// Everything a node is in the scene, with other nodes by pool index.
std::string nodeText(gwNode* n) {
  std::ostringstream o;
  // The queued and changed bits are masked out, since they tell of pending work and not of
  // content. box points at one of the node's own arrays, so it is reduced to which one: 0 own, 1
  // model, 2 neither of these. owner and userData are printed as raw pointers, which a comparison
  // across scenes has to rewrite first.
  o << n->name << " class=" << n->classType << " flags=" << (n->flags & ~(kGwNodeQueued | kGwNodeChanged))
    << " f2=" << n->flags2 << " zone=" << int(n->zoneId) << " prio=" << n->actionPriority
    << " box=" << (n->box == n->ownBox ? 0 : n->box == n->modelBox ? 1 : 2) << " boxes ";
  floats(o, n->ownBox, 6);
  floats(o, n->modelBox, 6);
  floats(o, n->childrenBox, 6);
  o << "sphere " << n->sphereCentre.x << ' ' << n->sphereCentre.y << ' ' << n->sphereCentre.z << ' ' << n->sphereRadius;
  o << " parents";
  for (int i = 0; i < n->parentCount; ++i) o << ' ' << idx(n->parents[i]);
  o << " children";
  for (int i = 0; i < n->childCount; ++i) o << ' ' << idx(n->children[i]);
  o << " owner=" << n->owner << " user=" << n->userData << " action=" << (n->action != nullptr);
  o << " | " << modelText(n->model) << " | ";
  // classType decides what classData points to, so each cast holds just within its case. A class
  // without a case adds nothing to the text.
  switch (n->classType) {
    case kGwClassCamera: {
      const gwCameraData* c = static_cast<gwCameraData*>(n->classData);
      o << "world=" << idx(c->world) << " window=" << idx(c->window) << " clip " << c->nearDist << ' ' << c->farDist
        << " zoom " << c->zoom[0] << ' ' << c->zoom[1] << " fov " << c->baseFov[0] << " pos " << c->position.x;
      break;
    }
    case kGwClassWorld: {
      const gwWorldData* w = static_cast<gwWorldData*>(n->classData);
      o << "grid " << w->columns << 'x' << w->rows << " fog " << w->fogState << ' ' << w->fogNear << ' ' << w->fogFar;
      // Cells go row by row and entries in stored order, so a reader that kept the same entries in
      // another order would fail the comparison.
      for (int32_t r = 0; r < w->rows; ++r)
        for (int32_t c = 0; c < w->columns; ++c) {
          const gwPartitionCell& cell = w->grid[r][c];
          o << " cell" << cell.x << ',' << cell.z << ':';
          for (int16_t e = 0; e < cell.entryCount; ++e)
            o << ' ' << idx(cell.entries[e].node) << '(' << cell.entries[e].minY << ',' << cell.entries[e].maxY << ')';
        }
      o << " lights";
      // The world keeps a second pointer to each light's class data; the 1 or 0 after the index
      // tells whether it still agrees with the light node.
      for (int32_t i = 0; i < w->lightCount; ++i) o << ' ' << idx(w->lightNodes[i]) << (w->lightData[i] == w->lightNodes[i]->classData);
      o << " sounds";
      for (int32_t i = 0; i < w->soundCount; ++i) o << ' ' << idx(w->soundNodes[i]);
      break;
    }
    case kGwClassObject3D: {
      const gwObject3DData* d = static_cast<gwObject3DData*>(n->classData);
      o << "obj " << d->flags << ' ' << d->opacity << ' ';
      floats(o, d->local.m, 12);
      break;
    }
    case kGwClassLOD: {
      const gwLODData* d = static_cast<gwLODData*>(n->classData);
      o << "lod " << d->nearSq << ' ' << d->farSq << ' ' << d->morph << ' ' << d->morphLengthSq;
      break;
    }
    case kGwClassLight: {
      const gwLightData* d = static_cast<gwLightData*>(n->classData);
      o << "light " << d->flags << ' ';
      floats(o, d->color, 3);
      for (int32_t i = 0; i < d->worldCount; ++i) o << " w" << idx(d->worlds[i]);
      break;
    }
    case kGwClassSound: {
      const gwSoundData* d = static_cast<gwSoundData*>(n->classData);
      o << "sound " << d->name << ' ' << d->position.x;
      for (int32_t i = 0; i < d->worldCount; ++i) o << " w" << idx(d->worlds[i]);
      break;
    }
    case kGwClassWindow: {
      const gwWindowData* d = static_cast<gwWindowData*>(n->classData);
      o << "window " << d->width << 'x' << d->height;
      break;
    }
    case kGwClassDisplay: {
      const gwDisplayData* d = static_cast<gwDisplayData*>(n->classData);
      o << "display ";
      floats(o, d->clearColor, 3);
      break;
    }
    default:
      break;
  }
  return o.str();
}

// Every node in use, in pool order.
std::vector<std::string> sceneText(int from = 0) {
  std::vector<std::string> out;
  for (int i = from; i < gwNodeGetPoolCapacity(); ++i) {
    gwNode* n = gwNodeFromPoolIndex(i);
    // A slot counts as in use if it has an archive index, a class or a name. The slot number leads
    // the line, so a node that came back in another slot makes the texts differ.
    if (gwNodeGetArchiveIndex(n) >= 0 || n->classType != kGwClassNone || n->name[0])
      out.push_back(std::to_string(i) + ": " + nodeText(n));
  }
  return out;
}

// Exists to be a non-null callback; nodeText() prints just whether one is set.
void lookAround(gwNode*) {}

// The usual course is build(), gClsWriteArchive(), freshScene(), gClsReadArchive(), with
// sceneText() or modelText() taken before and after. The damage tests add a step: fileBytes(), an
// edit, putFile() and a read that has to fail.
class SceneArchive : public scenetest::StoredSceneTest {
 protected:
  // A small world: a partitioned world with a textured and cycled model tree,
  // a LOD, a light, a sound, a camera with its window, and a display.
  void build() {
    QMaterial* rock = texturedMaterial("rock");
    QMaterial c{};
    gModMaterialDefaults(&c);
    c.color[0] = 9;
    QMaterial* lava = gModInternMaterial(&c);
    gModMakeCycledMaterial(lava, 2);
    gModAddCycleFrame(lava, qImgGetTexture("lava1"));
    gModAddCycleFrame(lava, qImgGetTexture("lava2"));
    SetCycleTextureSpeed(lava, 12.5f);

    QModel3D* ground = gModNewModel();
    const QVec3 quad[4] = {{0, 0, 0}, {0, 0, -40}, {40, 0, -40}, {40, 0, 0}};
    const QTexCoord uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const QTexCoord* layers[1] = {uv};
    QIdSet id{0, {kQIdAny, kQIdAny, kQIdAny}};
    // A failed ASSERT returns from the function it stands in, which is why build() returns void.
    ASSERT_EQ(gModAddPolygon(ground, 4, quad, nullptr, layers, 0, nullptr, 1, &rock, 0, 0, 0, &id, nullptr), 0);
    const QVec3 tri[3] = {{5, 1, -5}, {5, 1, -9}, {9, 1, -9}};
    ASSERT_EQ(gModAddPolygon(ground, 3, tri, nullptr, layers, 0, nullptr, 1, &lava, 0, 0, 0, &id, nullptr), 0);

    world = gwWorldNew();
    gwNodeSetName(world, "world");
    gwWorldSetOrigin(world, 0, 0);
    gwWorldSetExtents(world, 100, -100);
    // Cells of 50 by -50 put the tower, at x = 70 and z = -20, into the second column of the first
    // row. The cell_entry_outside case relies on it being there, so moving the tower or the grid
    // breaks that case.
    gwWorldSetPartition(world, 50, -50);
    gwWorldSetFogState(world, 1);
    gwWorldSetFogRange(world, 10, 90);

    root = group("root");
    gwNodeSetModel(root, ground);
    gwObject3DTranslate(root, 2, 0, -3);
    gwNodeSetIntersectSurface(root, 1);
    gwNodeSetMask(root, 3);
    gwNode* lod = gwLODNew();
    gwNodeSetName(lod, "lod");
    gwLODSetMorph(lod, 1, 4);
    gwNodeAddChild(root, lod);
    gwNodeAddChild(lod, boxNode("crate", 0, 0, 0, 2, 2, 2, 60, 0, -60));
    gwNodeAddChild(root, boxNode("rock", 0, 0, 0, 1, 3, 1, 10, 0, -10));
    gwWorldAddChild(world, root);
    gwWorldAddChild(world, boxNode("tower", 0, 0, 0, 4, 20, 4, 70, 0, -20));

    light = gwLightNew();
    gwNodeSetName(light, "sun");
    gwLightSetColor(light, 200, 180, 150);
    gwLightSetDirectedSource(light);
    gwWorldAddLight(world, light);
    gwNode* sound = gwSoundNew();
    gwNodeSetName(sound, "wind");
    gwSoundSetTranslate(sound, 7, 0, 0);
    gwWorldAddSound(world, sound);

    gwNode* window = gwWindowNew();
    gwNodeSetName(window, "view");
    gwWindowSetResolution(window, 320, 200);
    camera = gwCameraNew();
    gwNodeSetName(camera, "eye");
    gwCameraSetWorld(camera, world);
    gwCameraSetWindow(camera, window);
    gwCameraSetNearFarClip(camera, 1, 400);
    gwCameraSetZoom(camera, 2, 2);
    gwCameraSetTranslate(camera, 5, 3, 5);
    // No other node is linked to the display here, so it shows that the archive also carries nodes
    // outside the world's tree.
    gwNode* display = gwDisplayNew();
    gwNodeSetName(display, "screen");
    gwDisplaySetClearColor(display, 0.5f, 0.25f, 0);
    // Comes last, so that the writer sees the results of the update and not just the settings made
    // above.
    gwSceneUpdate();
  }


  std::vector<uint8_t> fileBytes(const char* name) {
    // A file that cannot be opened gives an empty vector, not a failure.
    std::ifstream in(tree.game() / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void putFile(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(tree.game() / name, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.good()) << name;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Set by build(). After freshScene() the tests look nodes up again by name instead of using
  // these.
  gwNode* world = nullptr;
  gwNode* root = nullptr;
  gwNode* light = nullptr;
  gwNode* camera = nullptr;
};

TEST_F(SceneArchive, BuiltWorldReadsBackEqual) {
  build();
  root->userData = std::malloc(8);
  int ownerMark = 0;
  root->owner = &ownerMark;
  gwNodeSetActionCallback(root, lookAround);
  ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
  // Taken after writing: the writer compacts each model's materials.
  std::vector<std::string> before = sceneText();
  // Owner, user data and callback were set just for the writing. They are taken off again here,
  // before the scene goes, because the memory and ownerMark belong to this test.
  std::free(root->userData);
  root->userData = nullptr;
  root->owner = nullptr;
  gwNodeSetActionCallback(root, nullptr);
  freshScene();

  ASSERT_EQ(gClsReadArchive("scene.qbd"), 0) << qErrBuffer;
  // What the file never carries comes back empty: user data, owner, callback.
  for (std::string& line : before) {
    for (const char* from : {"owner=", "user="}) {
      const size_t at = line.find(from);
      // Replaces from the label up to the next space, so a pointer printed as "owner=0x..."
      // becomes "owner=0", the text expected for null. Nodes that had no owner or user data keep
      // their text.
      if (at != std::string::npos) line.replace(at, line.find(' ', at) - at, std::string(from) + "0");
    }
    const size_t at = line.find("action=1");
    if (at != std::string::npos) line.replace(at, 8, "action=0");
  }
  EXPECT_EQ(sceneText(), before);
  EXPECT_GT(gClsArchiveGetTimeStamp(), 0u);
  gwNode* eye = gwListFindByName(kGwListCameras, "eye");
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(gwCameraGetWorld(eye), gwListFindByName(kGwListWorlds, "world"));
  EXPECT_EQ(gwListCount(kGwListLights), 1);
  EXPECT_EQ(gwListCount(kGwListSounds), 1);
  EXPECT_EQ(gwListCount(kGwListUpdate), 0);
  // The read scene is whole: it updates and copies like a built one.
  EXPECT_EQ(gwSceneUpdate(), 0);
  gwNode* rootRead = gwListFindByName(kGwListAll, "root");
  ASSERT_NE(rootRead, nullptr);
  EXPECT_NE(gwNodeCopyTree(rootRead, 1, 0), nullptr);
}

TEST_F(SceneArchive, TexturesResolveByNameIntoAnExistingDirectory) {
  build();
  ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
  freshScene();
  // Takes entry 0 before the read, and the archive was written from a directory without it. Its
  // texture numbers therefore do not fit the present directory and have to be matched through the
  // names.
  QTextureEntry* other = qImgGetTexture("other");
  ASSERT_EQ(gClsReadArchive("scene.qbd"), 0);
  EXPECT_EQ(qImgTextureToIndex(other), 0);
  gwNode* rootRead = gwListFindByName(kGwListAll, "root");
  ASSERT_NE(rootRead, nullptr);
  const std::string text = modelText(rootRead->model);
  EXPECT_NE(text.find("tex=rock"), std::string::npos) << text;
  EXPECT_NE(text.find("lava1 lava2"), std::string::npos) << text;
  // other, rock, lava1 and lava2.
  EXPECT_EQ(qImgGetTextureCount(), 4);
}

TEST_F(SceneArchive, SecondArchiveGoesAfterTheFirstAndReloadsItsOwnModels) {
  build();
  ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
  freshScene();
  ASSERT_EQ(gClsReadArchive("scene.qbd"), 0);
  const std::vector<std::string> first = sceneText();
  ASSERT_EQ(gClsReadArchive("scene.qbd"), 0);
  EXPECT_EQ(gClsArchiveGetTimeStamp(), 0u);
  // Just the number of nodes is compared: the second copy lies one block further on, so its slot
  // numbers and links print differently.
  EXPECT_EQ(first.size(), sceneText(kGwPoolBlockSlots).size());
  EXPECT_EQ(gwNodeGetPoolCapacity(), 2 * kGwPoolBlockSlots);
  gwNode* second = gwNodeFromPoolIndex(kGwPoolBlockSlots);
  EXPECT_STREQ(second->name, gwNodeFromPoolIndex(0)->name);
  EXPECT_EQ(gwNodeGetArchiveIndex(second), kGwPoolBlockSlots);
  // Two archives on the stack: no reloads.
  EXPECT_EQ(gClsReloadModels(second, 1), 1);

  // With only the later archive on the stack its nodes reload theirs.
  gClsArchiveFreeStack();
  freshScene();
  ASSERT_EQ(gClsReadArchive("scene.qbd"), 0);
  gwNode* other = group("made here");
  ASSERT_EQ(gClsReadArchive("scene.qbd"), 0);
  // Only the third read stays on the stack; its nodes start at slot 5000.
  gClsArchiveFreeStack();
  // Taken before the third read, so the search below starts at that archive's first slot. The two
  // earlier copies also have a "root", which would be found first otherwise.
  const int base = gwNodeGetPoolCapacity();
  ASSERT_EQ(gClsReadArchive("scene.qbd"), 0);
  gwNode* rootRead = nullptr;
  for (int i = base; i < gwNodeGetPoolCapacity() && !rootRead; ++i)
    if (std::strcmp(gwNodeFromPoolIndex(i)->name, "root") == 0) rootRead = gwNodeFromPoolIndex(i);
  ASSERT_NE(rootRead, nullptr);
  const std::string original = modelText(rootRead->model);
  // One vertex is moved in root's model and one in crate's, further down the tree, so that a
  // reload of root alone would not be enough.
  rootRead->model->vertices[0].y = 99;
  gwNode* crate = gwNodeFindSubNode(rootRead, "crate");
  ASSERT_NE(crate, nullptr);
  const std::string crateOriginal = modelText(crate->model);
  crate->model->vertices[1].x = -5;
  EXPECT_EQ(gClsReloadModels(rootRead, 1), 0);
  EXPECT_EQ(modelText(rootRead->model), original);
  EXPECT_EQ(modelText(crate->model), crateOriginal);
  // Both are refused with 1: the first node was made by hand, and the archive that brought slot 0
  // is no longer on the stack.
  EXPECT_EQ(gClsReloadModels(other, 0), 1);
  EXPECT_EQ(gClsReloadModels(gwNodeFromPoolIndex(0), 0), 1);
}

TEST_F(SceneArchive, WrittenArchiveReloadsFromItsRecords) {
  build();
  gwNode* gone = group("gone");
  gwNodeDelete(gone);
  gwListFlushDeletes();
  ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
  const std::string original = modelText(root->model);
  // No read comes between the write and the reload: having written the archive is enough for the
  // scene's own nodes to reload from it. The deleted node leaves a free slot in the pool at the
  // time of writing.
  root->model->vertices[2].z = 7;
  EXPECT_EQ(gClsReloadModels(root, 0), 0);
  EXPECT_EQ(modelText(root->model), original);
}

// 2600 records fill one block and 100 slots of a second; the rest of the
// second block is free, in order.
TEST_F(SceneArchive, RecordsFillBlocksAndTheRestIsFree) {
  for (int i = 0; i < 2600; ++i) group(("n" + std::to_string(i)).c_str());
  gwSceneUpdate();
  ASSERT_EQ(gClsWriteArchive("many.qbd"), 0);
  freshScene();
  ASSERT_EQ(gClsReadArchive("many.qbd"), 0);
  EXPECT_EQ(gwNodeGetPoolCapacity(), 2 * kGwPoolBlockSlots);
  EXPECT_EQ(gwNodeGetLiveCount(), 2600);
  EXPECT_STREQ(gwNodeFromPoolIndex(2599)->name, "n2599");
  // New nodes continue right after the last record. A free list linked the other way round would
  // hand out slot 4999 first.
  EXPECT_EQ(gwNodeGetPoolIndex(gwObject3DNew()), 2600);
  EXPECT_EQ(gwNodeGetPoolIndex(gwObject3DNew()), 2601);
}

TEST_F(SceneArchive, VersionAndMagicAreChecked) {
  build();
  ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
  std::vector<uint8_t> bytes = fileBytes("scene.qbd");
  freshScene();
  putWord(bytes, 4, 40);
  putFile("old.qbd", bytes);
  EXPECT_EQ(gClsReadArchive("old.qbd"), -1);
  // Puts the accepted version back before the first word is spoiled, so that each file has one
  // fault and each check is tested by itself.
  putWord(bytes, 4, 41);
  putWord(bytes, 0, 0x12345678);
  putFile("odd.qbd", bytes);
  EXPECT_EQ(gClsReadArchive("odd.qbd"), -1);
  EXPECT_EQ(gClsReadArchive(""), -1);
  EXPECT_EQ(gClsReadArchive("missing.qbd"), -1);
  EXPECT_EQ(gClsArchiveGetTimeStamp(), 0u);
}

// The record of the node of that name, and its class block.
size_t recordOf(const std::vector<uint8_t>& b, const char* name) {
  const int32_t count = wordAt(b, kHeaderNodeCount);
  // Records have a fixed size and begin with the name as a terminated string, so they can be
  // scanned without reading the rest.
  for (int32_t k = 0; k < count; ++k) {
    const size_t at = static_cast<size_t>(wordAt(b, kHeaderNodeOffset)) + static_cast<size_t>(k) * kGclsPoolNodeBytes;
    if (std::strcmp(reinterpret_cast<const char*>(&b[at]), name) == 0) return at;
  }
  // A fatal assertion cannot be used in a function that returns a value. The test is marked as
  // failed but goes on with offset 0, the header.
  ADD_FAILURE() << "no record " << name;
  return 0;
}
size_t blockOf(const std::vector<uint8_t>& b, const char* name) {
  // The word 56 bytes into a record is the file offset of the node's class block.
  return static_cast<size_t>(wordAt(b, recordOf(b, name) + 56));
}
// The reverse of the walk in recordOf(): the distance from the first record divided by the record
// size. Links between nodes are stored as such numbers.
int32_t indexOf(const std::vector<uint8_t>& b, const char* name) {
  return static_cast<int32_t>((recordOf(b, name) - static_cast<size_t>(wordAt(b, kHeaderNodeOffset))) / kGclsPoolNodeBytes);
}

// One way to damage a good archive. apply edits the bytes in place and may shorten them; name
// becomes the last part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct Corruption {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
};
// GoogleTest finds this by its name and signature and prints the case by name instead of as raw
// bytes.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

class CorruptArchive : public SceneArchive, public ::testing::WithParamInterface<Corruption> {};

// Each damaged file is refused and the scene is as it was: no nodes, blocks,
// models, materials or texture entries stay behind (the sanitizer build also
// finds leaks).
TEST_P(CorruptArchive, RefusedLeavingNothing) {
  build();
  ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
  std::vector<uint8_t> bytes = fileBytes("scene.qbd");
  freshScene();
  // A node that is there before the read makes the counts below start above zero, so a refusal
  // that cleared the whole scene would show up too.
  gwNode* kept = group("kept");
  gwSceneUpdate();
  const int capacity = gwNodeGetPoolCapacity();
  const int live = gwNodeGetLiveCount();
  const int32_t models = gModGetUsedModelCount();
  const int32_t materials = gModGetMaterialCount(), materialSlots = gModGetMaterialArraySize();
  const int32_t textures = qImgGetTextureCount();
  const int all = gwListCount(kGwListAll);
  GetParam().apply(bytes);
  putFile("bad.qbd", bytes);
  EXPECT_EQ(gClsReadArchive("bad.qbd"), -1);
  // Must come before the counts, so that nodes merely queued for deletion are not counted as still
  // there.
  gwListFlushDeletes();
  EXPECT_EQ(gwNodeGetPoolCapacity(), capacity);
  EXPECT_EQ(gwNodeGetLiveCount(), live);
  EXPECT_EQ(gModGetUsedModelCount(), models);
  EXPECT_EQ(gModGetMaterialCount(), materials);
  EXPECT_EQ(gModGetMaterialArraySize(), materialSlots);
  EXPECT_EQ(qImgGetTextureCount(), textures);
  EXPECT_EQ(gwListCount(kGwListAll), all);
  EXPECT_EQ(gwListCount(kGwListWorlds), 0);
  EXPECT_EQ(gClsArchiveGetTimeStamp(), 0u);
  // The pool still works: new nodes take the free slots after the kept one.
  gwNode* next = gwObject3DNew();
  // The slot after the kept node is the first one free; getting it shows that the failed read gave
  // its slots back in order.
  EXPECT_EQ(gwNodeGetPoolIndex(next), gwNodeGetPoolIndex(kept) + 1);
}

// With a directory and materials already in use, a read that fails after its
// materials and models takes back only what it added: the entries it named
// anew and its own materials; what was there stays and still works.
TEST_F(SceneArchive, FailedReadKeepsTheMaterialsAndTexturesAlreadyThere) {
  build();
  ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
  std::vector<uint8_t> bytes = fileBytes("scene.qbd");
  freshScene();
  QTextureEntry* other = qImgGetTexture("other");
  // The archive names rock too, so the failed read finds this entry and must leave it, while lava1
  // and lava2 are entries it adds and must remove.
  QTextureEntry* rock = qImgGetTexture("rock");
  QMaterial* mine = texturedMaterial("other");
  QModel3D* model = gModNewModel();
  const QVec3 pos[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
  ASSERT_EQ(gModAddPolygon(model, 3, pos, nullptr, nullptr, 0, nullptr, 1, &mine, 0, 0, 0, &zone, nullptr), 0);
  const int32_t materials = gModGetMaterialCount(), materialSlots = gModGetMaterialArraySize();
  ASSERT_EQ(qImgGetTextureCount(), 2);
  // Cuts the file 300 bytes into the node records. The materials and models lie before them and
  // have been read by then, so there is something to take back.
  bytes.resize(static_cast<size_t>(wordAt(bytes, kHeaderNodeOffset) + 300));
  putFile("bad.qbd", bytes);
  EXPECT_EQ(gClsReadArchive("bad.qbd"), -1);
  EXPECT_EQ(gModGetMaterialCount(), materials);
  EXPECT_EQ(gModGetMaterialArraySize(), materialSlots);
  EXPECT_EQ(qImgGetTextureCount(), 2);  // lava1 and lava2 are gone again
  EXPECT_EQ(qImgFindTexture("lava1"), nullptr);
  EXPECT_EQ(qImgTextureToIndex(other), 0);
  EXPECT_EQ(qImgTextureToIndex(rock), 1);
  EXPECT_EQ(model->polygons[0].layerMaterials[0], mine);
  EXPECT_EQ(mine->texture, other);
  EXPECT_FALSE(mine->flags & kQMatFree);
  // The store goes on: a read that works takes the slots after ours.
  EXPECT_EQ(gClsReadArchive("scene.qbd"), 0);
  EXPECT_GT(gModGetMaterialCount(), materials);
  EXPECT_EQ(qImgGetTextureCount(), 4);
}

auto truncateAt(std::function<size_t(const std::vector<uint8_t>&)> where) {
  // where is captured by value, because the returned function outlives this call. It works out the
  // new length from the bytes before they are cut.
  return [where](std::vector<uint8_t>& b) { b.resize(where(b)); };
}

// The first six cases cut the file inside one section after another; header words 16, 20, 24 and
// 36 give the offsets where the directory, materials, models and records start. header_cut leaves
// 39 bytes, one short of the end of the word at 36. The other cases overwrite a single count,
// offset or index and leave the rest intact, so each one aims at a check of its own. For root and
// lod the first child index lies 4 bytes past the class data.
INSTANTIATE_TEST_SUITE_P(
    Damage, CorruptArchive,
    ::testing::Values(
        Corruption{"header_cut", truncateAt([](const auto&) { return size_t{39}; })},
        Corruption{"directory_cut", truncateAt([](const auto& b) { return static_cast<size_t>(wordAt(b, 16) + 10); })},
        Corruption{"materials_cut", truncateAt([](const auto& b) { return static_cast<size_t>(wordAt(b, 20) + 30); })},
        Corruption{"models_cut", truncateAt([](const auto& b) { return static_cast<size_t>(wordAt(b, 24) + 200); })},
        Corruption{"records_cut", truncateAt([](const auto& b) { return static_cast<size_t>(wordAt(b, 36) + 300); })},
        Corruption{"blocks_cut", truncateAt([](const auto& b) { return b.size() - 5; })},
        Corruption{"node_count_huge", [](auto& b) { putWord(b, kHeaderNodeCount, 0x7FFFFFFF); }},
        Corruption{"node_count_negative", [](auto& b) { putWord(b, kHeaderNodeCount, -3); }},
        Corruption{"texture_count_huge", [](auto& b) { putWord(b, 12, 0x10000000); }},
        Corruption{"node_offset_past_end", [](auto& b) { putWord(b, kHeaderNodeOffset, 0x7FFFFFF0); }},
        Corruption{"model_index_outside", [](auto& b) { putWord(b, recordOf(b, "root") + 60, 5000); }},
        Corruption{"class_not_storable", [](auto& b) { putWord(b, recordOf(b, "crate") + 52, 7); }},
        Corruption{"box_word_bad", [](auto& b) { putWord(b, recordOf(b, "crate") + 112, 3); }},
        Corruption{"child_outside",
                   [](auto& b) { putWord(b, blockOf(b, "root") + kGclsObject3DBytes + 4, 4000); }},
        Corruption{"child_is_its_ancestor",
                   [](auto& b) {
                     // lod's only child becomes root, lod's parent: a loop.
                     putWord(b, blockOf(b, "lod") + kGclsLODBytes + 4, indexOf(b, "root"));
                   }},
        Corruption{"child_without_parent_link",
                   [](auto& b) { putWord(b, blockOf(b, "root") + kGclsObject3DBytes + 4, indexOf(b, "tower")); }},
        Corruption{"camera_world_not_a_world",
                   [](auto& b) { putWord(b, blockOf(b, "eye"), indexOf(b, "root")); }},
        Corruption{"light_count_huge", [](auto& b) { putWord(b, blockOf(b, "world") + 176, 0x3FFFFFFF); }},
        Corruption{"light_is_not_a_light",
                   [](auto& b) { putWord(b, blockOf(b, "world") + kGclsWorldBytes, indexOf(b, "root")); }},
        Corruption{"grid_rows_huge", [](auto& b) { putWord(b, blockOf(b, "world") + 156, 30000); }},
        Corruption{"grid_columns_negative", [](auto& b) { putWord(b, blockOf(b, "world") + 152, -1); }},
        Corruption{"cell_entries_huge",
                   [](auto& b) {
                     // The 8 bytes are two indices of 4 bytes each, as build() adds one light and
                     // one sound; with more of them the cells would start further on.
                     const size_t cell = blockOf(b, "world") + kGclsWorldBytes + 8;  // after the light and sound
                     // The two bytes, low one first, make 0x7FFF = 32767, the largest count a
                     // 16-bit signed entryCount can hold.
                     b[cell + 58] = 0xFF;
                     b[cell + 59] = 0x7F;
                   }},
        Corruption{"cell_entry_outside",
                   [](auto& b) {
                     // The second cell holds the tower; its entry names a record past the end.
                     const size_t cell = blockOf(b, "world") + kGclsWorldBytes + 8 + kGclsCellBytes;
                     // The entry's node index is the first word after the second cell's own bytes.
                     putWord(b, cell + kGclsCellBytes, 99999);
                   }},
        Corruption{"light_world_negative",
                   [](auto& b) { putWord(b, blockOf(b, "sun") + kGclsLightBytes, -7); }}),
    [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

}  // namespace
