// The materials and models sections of the scene archive: write-read round
// trips into empty and filled stores, and sections that must be refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "model_support.h"

namespace {

using modtest::flat;
using modtest::ModelTest;
using modtest::Poly;

// A temporary file; gone when closed.
class TmpFile {
 public:
  // tmpfile opens an unnamed binary file for reading and writing, which the C library deletes on
  // close. It may return null, and that null is kept in f_.
  TmpFile() : f_(std::tmpfile()) {}
  // Delegates to the default constructor for the handle, writes the bytes and rewinds, so that a
  // section reader handed get() starts at byte 0. An empty vector gives an empty file.
  explicit TmpFile(const std::vector<uint8_t>& bytes) : TmpFile() {
    std::fwrite(bytes.data(), 1, bytes.size(), f_);
    std::rewind(f_);
  }
  // The test matters because tmpfile can fail and fclose on a null pointer is undefined.
  ~TmpFile() {
    if (f_) std::fclose(f_);
  }
  // Both copy operations are deleted: the object owns its FILE, and a copy would close the same
  // handle a second time.
  TmpFile(const TmpFile&) = delete;
  TmpFile& operator=(const TmpFile&) = delete;
  FILE* get() const { return f_; }
  // Returns the whole content whatever the current position is. The first rewind also makes the
  // switch from writing to reading that C requires on an update stream; the last one leaves the
  // file ready for a reader.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    std::rewind(f_);
    // Kept as int so that the byte 0xFF (255) stays distinct from EOF, which is negative.
    int c;
    while ((c = std::fgetc(f_)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::rewind(f_);
    return out;
  }

 private:
  FILE* f_;
};

// The copy through memcpy avoids misaligned access, since a section offset has no alignment
// promise inside a byte vector. The value is in the host's byte order, and at + 4 must not pass
// the end of b.
int32_t wordAt(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
void putWord(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
// Patches two bytes in place, for the 16-bit list links of the material slots. A 32-bit putWord
// there would also overwrite the neighbouring link.
void putShort(std::vector<uint8_t>& b, size_t at, int16_t v) { std::memcpy(&b[at], &v, 2); }

class ModelArchive : public ModelTest {
 protected:
  // Both sections of the current stores, each in a file of its own.
  void writeSections() {
    // Replacing the pointers closes the files of an earlier call. A test that writes several
    // variants therefore has to take bytes() from one before it writes the next.
    materials = std::make_unique<TmpFile>();
    models = std::make_unique<TmpFile>();
    // The two writers report differently: the material writer gives nonzero for success, while the
    // model writer gives the number of records written, free ones included. Zero is thus a valid
    // answer from the second one for an empty store.
    ASSERT_NE(gModWriteMaterials(materials->get()), 0);
    ASSERT_EQ(gModWriteModels(models->get()), gModGetModelCount());
    std::rewind(materials->get());
    std::rewind(models->get());
  }
  // A fresh module.
  void restart() {
    // Stopping and starting empties both stores, so the next section read lands at index 0. Tests
    // carry data across this call as bytes and look records up again by index, not through
    // pointers taken before it.
    gModStop();
    ASSERT_EQ(gModStart(), 0);
  }
  std::unique_ptr<TmpFile> materials, models;
};

// One model of every kind of data, a freed record, a second model.
struct Scene {
  // These point at records in the module's stores; the struct owns nothing. The freed model has no
  // field here, because the tests reach its record by index.
  QMaterial* red;
  QMaterial* blue;
  QMaterial* cycled;
  QModel3D* rich;
  QModel3D* plain;
};

// Creation order fixes the record indices in an empty store: rich is 0, the freed model 1 and
// plain 2. The tests address the copies by these numbers, for example kQModBlockSize + 2 for
// plain, so new models belong after these three.
Scene buildScene() {
  Scene s{};
  s.red = flat(255, 0, 0);
  s.blue = flat(0, 0, 255);
  QMaterial t = modtest::flatTemplate(9, 9, 9);
  t.surfaceType = 4;
  t.flags |= kQMatKept;
  s.cycled = gModInternMaterial(&t);
  gModMakeCycledMaterial(s.cycled, 3);
  // 7.5 has an exact binary form, so the speed can be compared with plain equality after the round
  // trip.
  SetCycleTextureSpeed(s.cycled, 7.5f);

  s.rich = gModNewModel();
  // Made between the two others and freed at the very end, so that plain does not reuse its record
  // and a hole is left at index 1 between two used records.
  QModel3D* gone = gModNewModel();
  s.plain = gModNewModel();
  Poly quad = modtest::groundSquare(0, 2, 0, s.red);
  // The third normal differs from the rest but still has length 1 (0.64 + 0.36), so normals stored
  // in the wrong order would show.
  quad.normals = {{0, 1, 0}, {0, 1, 0}, {0, 0.8f, 0.6f}, {0, 1, 0}};
  quad.uv = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {}};
  quad.mats = {s.red, s.blue};
  // Twelve different components let a test name one exactly: the third corner's z is 9, which the
  // empty-store round trip looks up.
  quad.colors = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  quad.priority = 4;
  quad.property = true;
  quad.id = QIdSet{2, {3, 5, kQIdAny}};
  quad.add(s.rich);
  Poly tri{{{0, 1, 0}, {0, 1, 1}, {1, 1, 0}}};
  tri.mats = {s.cycled};
  tri.add(s.rich);
  gModSetMorphVertices(s.rich, 0.5f, nullptr, 0, 0);
  s.rich->haloCount = 1;
  s.rich->halos = gModAllocZero<QModelHalo>(1);
  QModelHalo& h = s.rich->halos[0];
  h.kind = 2;
  // One nonzero word in each array is enough for expectSameModel, which compares exactly these two
  // elements and no others of words1 and words12.
  h.words1[1] = 0xABCD;
  h.words12[6] = 77;
  // expectSameModel has 250, 10, 0 written into it as the expected packed colour, so these three
  // values and that check must change together.
  h.red = 250;
  h.green = 10;
  h.blue = 0;
  h.pointCount = 2;
  h.points = gModAllocZero<QVec3>(2);
  h.points[1] = QVec3{1, 2, 3};
  s.rich->kind = kQModKindOrdinary;
  s.rich->uScrollSpeed = 0.25f;
  s.rich->lastHit = 1;
  float box[6];
  gModComputeBounds(s.rich, box);
  // rich ends with one use and plain with two, so two swapped records would be noticed by their
  // counts alone.
  gModAddUse(s.rich);

  Poly other = modtest::groundSquare(5, 6, 1, s.blue);
  other.add(s.plain);
  gModAddUse(s.plain);
  gModAddUse(s.plain);
  gModFreeModel(gone);
  return s;
}

// Byte equality of two arrays; empty ones (possibly null) are equal.
bool sameBytes(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// Compares a source model a with a copy b whose materials sit materialShift slots higher. Counts
// are asserted and not just expected: the loops below index b's arrays by a's counts, so a
// mismatch has to end the function before anything is read.
void expectSameModel(const QModel3D* a, const QModel3D* b, int32_t materialShift) {
  EXPECT_EQ(a->kind, b->kind);
  EXPECT_EQ(a->flags, b->flags);
  EXPECT_EQ(a->useCount, b->useCount);
  ASSERT_EQ(a->polygonCount, b->polygonCount);
  ASSERT_EQ(a->vertexCount, b->vertexCount);
  ASSERT_EQ(a->normalCount, b->normalCount);
  ASSERT_EQ(a->morphCount, b->morphCount);
  ASSERT_EQ(a->haloCount, b->haloCount);
  ASSERT_EQ(a->groupCount, b->groupCount);
  // Exact comparison of floats is right here because the copy carries the same bits; a tolerance
  // would hide a field that had been computed anew.
  EXPECT_EQ(a->uScrollSpeed, b->uScrollSpeed);
  EXPECT_EQ(a->lastHit, b->lastHit);
  EXPECT_EQ(a->radius, b->radius);
  EXPECT_TRUE(sameBytes(a->vertices, b->vertices, sizeof(QVec3) * a->vertexCount));
  EXPECT_TRUE(sameBytes(a->normals, b->normals, sizeof(QVec3) * a->normalCount));
  EXPECT_TRUE(sameBytes(a->morphs, b->morphs, sizeof(QVec3) * a->morphCount));
  for (int h = 0; h < a->haloCount; ++h) {
    EXPECT_EQ(a->halos[h].kind, b->halos[h].kind);
    EXPECT_EQ(a->halos[h].words1[1], b->halos[h].words1[1]);
    EXPECT_EQ(a->halos[h].words12[6], b->halos[h].words12[6]);
    // Looks at the copy alone and at the fixed colour of buildScene's halo. A model with a halo of
    // another colour cannot be passed to this function as it stands.
    EXPECT_EQ(b->halos[h].packedColor, qVidPackColor(250, 10, 0));
    ASSERT_EQ(a->halos[h].pointCount, b->halos[h].pointCount);
    EXPECT_TRUE(sameBytes(a->halos[h].points, b->halos[h].points, sizeof(QVec3) * a->halos[h].pointCount));
  }
  for (int i = 0; i < a->polygonCount; ++i) {
    const QPolygon* p = &a->polygons[i];
    const QPolygon* q = &b->polygons[i];
    const int n = gModPolyVertexCount(p);
    EXPECT_EQ(p->flags, q->flags);
    EXPECT_EQ(p->priority, q->priority);
    // The id set is compared as four raw bytes, which covers the count and its three ids,
    // including the kQIdAny in the unused place.
    EXPECT_TRUE(sameBytes(&p->idSet, &q->idSet, 4));
    EXPECT_TRUE(sameBytes(p->vertexIndices, q->vertexIndices, 4 * n));
    if (p->normalIndices) {
      EXPECT_TRUE(sameBytes(p->normalIndices, q->normalIndices, 4 * n));
    }
    ASSERT_EQ(p->layerCount, q->layerCount);
    for (int l = 0; l < p->layerCount; ++l) {
      // Materials are compared by index because the copy refers to different records: with a shift
      // of 1000, slot 0 in the original must be slot 1000 in the copy.
      EXPECT_EQ(gModMaterialIndex(p->layerMaterials[l]) + materialShift, gModMaterialIndex(q->layerMaterials[l]));
    }
    ASSERT_EQ(p->layerCoords == nullptr, q->layerCoords == nullptr);
    // The pointer test sits in the loop condition so that a polygon without coordinate layers
    // skips the loop. The assertion above has already shown that both polygons have them or both
    // lack them.
    for (int l = 0; p->layerCoords && l < p->layerCount; ++l) {
      EXPECT_TRUE(sameBytes(p->layerCoords[l], q->layerCoords[l], sizeof(QTexCoord) * n));
    }
    EXPECT_TRUE(sameBytes(p->colors, q->colors, sizeof(QVec3) * n));
    // Nothing can be said about the scratch content, but the reader has to give a polygon its
    // scratch area, since it cannot come from the source's pointer.
    EXPECT_NE(q->scratch, nullptr);
  }
  for (int g = 0; g < a->groupCount; ++g) {
    EXPECT_EQ(gModMaterialIndex(a->groups[g].material) + materialShift, gModMaterialIndex(b->groups[g].material));
    EXPECT_EQ(a->groups[g].polygonCount, b->groups[g].polygonCount);
    // Group starts are pointers into each model's own polygon array, so they are compared as
    // offsets from that array.
    EXPECT_EQ(a->groups[g].first - a->polygons, b->groups[g].first - b->polygons);
  }
}

// The polygon of a model whose first material carries (or lacks) a flag.
const QPolygon* polygonWith(const QModel3D* m, uint16_t flag, bool set) {
  // Finds the first match by material flag because the tests do not rely on the order of polygons
  // inside a model. Polygons without a material are skipped for either value of set, and null
  // means that none matched.
  for (int i = 0; i < m->polygonCount; ++i) {
    const QMaterial* mat = gModPolyMaterial(&m->polygons[i]);
    if (mat && ((mat->flags & flag) != 0) == set) return &m->polygons[i];
  }
  return nullptr;
}

TEST_F(ModelArchive, RoundTripIntoAFilledStoreShiftsIndices) {
  Scene s = buildScene();
  writeSections();
  // Taken before the read, which doubles it: 2 * materialCount further down shows that equal
  // materials already in the store are not shared with the incoming ones.
  const int32_t materialCount = gModGetMaterialCount();
  // Materials go first because their base index is needed for the models. The result 1000 is the
  // slot where the section's slot 0 landed, and it is passed on so that the polygons' material
  // indices can be shifted by it.
  EXPECT_EQ(gModReadMaterials(materials->get()), 1000);
  ASSERT_EQ(gModReadModels(models->get(), 1000), kQModBlockSize);
  expectSameModel(s.rich, gModModelAt(kQModBlockSize), 1000);
  expectSameModel(s.plain, gModModelAt(kQModBlockSize + 2), 1000);
  EXPECT_EQ(gModGetModelCount(), 2 * kQModBlockSize);
  // Two used records in the original block and two in the copied one; the freed record of either
  // block does not count.
  EXPECT_EQ(gModGetUsedModelCount(), 4);
  EXPECT_EQ(gModModelIsFree(kQModBlockSize + 1), 1);
  EXPECT_EQ(gModGetMaterialCount(), 2 * materialCount);
  EXPECT_EQ(gModGetMaterialArraySize(), 2000);
}

TEST_F(ModelArchive, RoundTripIntoAnEmptyStore) {
  buildScene();
  writeSections();
  // The bytes are taken out because the same sections are read twice below, first into an empty
  // store and later on top of the result.
  const std::vector<uint8_t> matBytes = materials->bytes(), modelBytes = models->bytes();
  const int32_t materialCount = gModGetMaterialCount();
  restart();
  TmpFile m(matBytes), d(modelBytes);
  ASSERT_EQ(gModReadMaterials(m.get()), 0);
  EXPECT_EQ(gModGetMaterialCount(), materialCount);
  ASSERT_EQ(gModReadModels(d.get(), 0), 0);
  EXPECT_EQ(gModGetModelCount(), kQModBlockSize);
  EXPECT_EQ(gModGetUsedModelCount(), 2);

  // The records keep their indices; the free list is the file's, so the
  // freed record is the next one taken.
  QModel3D* rich = gModModelAt(0);
  EXPECT_EQ(rich->haloCount, 1);
  EXPECT_EQ(rich->useCount, 1);
  EXPECT_EQ(gModModelAt(2)->useCount, 2);
  EXPECT_EQ(gModModelIsFree(1), 1);
  // Record 1 heads the stored free list and leads on to 3, as 0 and 2 are in use. Getting 1 and
  // then 3 shows that the links came back in order.
  EXPECT_EQ(gModModelIndex(gModNewModel()), 1);
  EXPECT_EQ(gModModelIndex(gModNewModel()), 3);
  // Gives both records back, so that only records 0 and 2 are in use when the section is read
  // again.
  gModFreeModel(gModModelAt(3));
  gModFreeModel(gModModelAt(1));

  // Materials keep their fields; untextured colours are packed again.
  const QPolygon* withCycle = polygonWith(rich, kQMatCycled, true);
  ASSERT_NE(withCycle, nullptr);
  const QMaterial* cycled = gModPolyMaterial(withCycle);
  EXPECT_TRUE(cycled->flags & kQMatKept);
  EXPECT_EQ(cycled->surfaceType, 4);
  ASSERT_NE(cycled->cycle, nullptr);
  EXPECT_EQ(cycled->cycle->frameCount, 3);
  EXPECT_EQ(cycled->cycle->speed, 7.5f);
  const QPolygon* quad = polygonWith(rich, kQMatCycled, false);
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(gModPolyMaterial(quad)->packedColor, qVidPackColor(255, 0, 0));
  EXPECT_EQ(quad->colors[2].z, 9.0f);
  EXPECT_EQ(quad->idSet.ids[1], 5);
  EXPECT_EQ(quad->flags & kQPolyProperty, kQPolyProperty);

  // The same bytes once more into the filled store: both reads agree.
  TmpFile m2(matBytes), d2(modelBytes);
  ASSERT_EQ(gModReadMaterials(m2.get()), 1000);
  ASSERT_EQ(gModReadModels(d2.get(), 1000), kQModBlockSize);
  // Both sides are now products of the reader, one made with base 0 and one with base 1000, so the
  // shift between them is again 1000.
  expectSameModel(gModModelAt(0), gModModelAt(kQModBlockSize), 1000);
  expectSameModel(gModModelAt(2), gModModelAt(kQModBlockSize + 2), 1000);
}

TEST_F(ModelArchive, ReadingMergesOrExpandsByTheSwitch) {
  QMaterial* mat = flat(1, 2, 3);
  QModel3D* m = gModNewModel();
  // The triangles share the edge from (1,0,0) to (0,0,1) and form a unit square in the plane y =
  // 0. Texture coordinates follow u = x and v = z in both, with equal normals and one material, so
  // nothing along the edge stands against joining them.
  Poly a{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}, b{{{0, 0, 1}, {1, 0, 0}, {1, 0, 1}}};
  a.normals = b.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  a.uv = {{{0, 0}, {1, 0}, {0, 1}}};
  b.uv = {{{0, 1}, {1, 0}, {1, 1}}};
  a.mats = b.mats = {mat};
  a.add(m);
  b.add(m);
  gModAddUse(m);
  writeSections();
  std::vector<uint8_t> matBytes = materials->bytes(), modelBytes = models->bytes();

  restart();
  gModSetMergeEnable(1);
  {
    // The inner scope closes these files before the same names are declared again for the second
    // half.
    TmpFile mf(matBytes), df(modelBytes);
    gModReadMaterials(mf.get());
    ASSERT_EQ(gModReadModels(df.get(), 0), 0);
  }
  QModel3D* merged = gModModelAt(0);
  EXPECT_EQ(merged->polygonCount, 1);
  EXPECT_TRUE(merged->flags & kQModMerged);

  // A merged model written and read with merging off comes back in triangles.
  writeSections();
  matBytes = materials->bytes();
  modelBytes = models->bytes();
  restart();
  // The section now holds one merged polygon with four corners. Read with the switch off it
  // becomes two triangles, and the merged flag must go with it.
  gModSetMergeEnable(0);
  TmpFile mf(matBytes), df(modelBytes);
  gModReadMaterials(mf.get());
  ASSERT_EQ(gModReadModels(df.get(), 0), 0);
  EXPECT_EQ(gModModelAt(0)->polygonCount, 2);
  EXPECT_FALSE(gModModelAt(0)->flags & kQModMerged);
}

TEST_F(ModelArchive, OneModelOutOfTheSection) {
  Scene s = buildScene();
  (void)s;
  writeSections();
  std::vector<uint8_t> matBytes = materials->bytes(), modelBytes = models->bytes();
  restart();
  TmpFile mf(matBytes), df(modelBytes);
  ASSERT_EQ(gModReadMaterials(mf.get()), 0);
  // Index 2 is plain's record, and the last argument is the base returned by the material read,
  // here 0. The materials must therefore be in the store before a single model is read.
  QModel3D* plain = gModReadModel(df.get(), 2, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->polygonCount, 1);
  // The section stores a use count of 2 for this record. Reading one model does not take that
  // over, which is why it can be freed straight away.
  EXPECT_EQ(plain->useCount, 0);  // the reader's own until nodes bind it
  EXPECT_EQ(gModFreeModel(plain), 0);
  // A single read starts at the head of the section, so the file has to be rewound before another
  // one.
  std::rewind(df.get());
  EXPECT_EQ(gModReadModel(df.get(), 750, 0), nullptr);
  std::rewind(df.get());
  EXPECT_EQ(gModReadModel(df.get(), -1, 0), nullptr);
  std::rewind(df.get());
  QModel3D* free1 = gModReadModel(df.get(), 1, 0);  // a free record: an empty model
  ASSERT_NE(free1, nullptr);
  EXPECT_EQ(free1->polygonCount, 0);
}

// Colours and cycle positions are floats from the file: one that is not a
// number refuses the section (nothing joins the store), as does a material
// count near the int range; and a halo colour
// past every int reads as the brightest level instead of a conversion that
// has no result.
TEST_F(ModelArchive, NonFiniteFloatsAreRefusedOrClamped) {
  Scene s = buildScene();
  // The good value is put back after each variant, so that a byte image carries one fault and a
  // refusal can be traced to it.
  const float kept = s.red->color[0];
  s.red->color[0] = std::nanf("");
  writeSections();
  std::vector<uint8_t> nanColour = materials->bytes();
  s.red->color[0] = kept;
  s.cycled->cycle->position = std::numeric_limits<float>::infinity();
  writeSections();
  std::vector<uint8_t> nanCycle = materials->bytes();
  s.cycled->cycle->position = 0;
  // This is finite but far above the int range, where a float-to-int conversion is undefined. It
  // has to become 255, while the not-a-number green becomes 0; the halo's blue was 0 already,
  // which gives (255, 0, 0).
  s.rich->halos[0].red = 1.7e38f;
  s.rich->halos[0].green = std::nanf("");
  writeSections();
  std::vector<uint8_t> goodMaterials = materials->bytes(), hugeHalo = models->bytes();
  std::vector<uint8_t> hugeCount = nanColour;
  putWord(hugeCount, 0, 0x7FFFFD11);  // rounded up to blocks, it would pass the int range
  for (const auto* bytes : {&nanColour, &nanCycle, &hugeCount}) {
    restart();
    TmpFile f(*bytes);
    EXPECT_EQ(gModReadMaterials(f.get()), -1);
    EXPECT_EQ(gModGetMaterialCount(), 0);
  }
  restart();
  TmpFile mf(goodMaterials), df(hugeHalo);
  ASSERT_EQ(gModReadMaterials(mf.get()), 0);
  ASSERT_EQ(gModReadModels(df.get(), 0), 0);
  const QModelHalo& h = gModModelAt(0)->halos[0];
  EXPECT_EQ(h.packedColor, qVidPackColor(255, 0, 0));
}

TEST_F(ModelArchive, EmptyStoresWriteAndReadNothing) {
  restart();
  TmpFile mf, df;
  EXPECT_NE(gModWriteMaterials(mf.get()), 0);
  EXPECT_EQ(gModWriteModels(df.get()), 0);
  std::rewind(mf.get());
  std::rewind(df.get());
  // A section from an empty store still has its header, so reading it succeeds with base 0. The
  // file with no bytes further down lacks even that and gives -1.
  EXPECT_EQ(gModReadMaterials(mf.get()), 0);
  EXPECT_EQ(gModReadModels(df.get(), 0), 0);
  EXPECT_EQ(gModGetModelCount(), 0);
  TmpFile nothing;
  EXPECT_EQ(gModReadMaterials(nothing.get()), -1);
  EXPECT_EQ(gModReadModels(nothing.get(), 0), -1);
}

// A scene of one triangle whose section offsets are known.
class CorruptModelSections : public ModelArchive {
 protected:
  void SetUp() override {
    ModelArchive::SetUp();
    QModel3D* m = gModNewModel();
    // Without normals or texture coordinates, the stored model has few arrays, which keeps the
    // offsets below short to work out.
    Poly tri{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
    tri.mats = {flat(1, 1, 1)};
    tri.add(m);
    gModAddUse(m);
    gModFreeModel(gModNewModel());  // record 1 on the free list
    writeSections();
    matBytes = materials->bytes();
    modelBytes = models->bytes();
    // Word 100 of a used record is the file offset of that model's data. Record 0 starts after the
    // 12-byte header, hence 12 + 100.
    data = static_cast<size_t>(wordAt(modelBytes, 12 + 100));
    restart();
  }
  // The header holds three words: capacity at 0, in-use count at 4 and free head at 8. Records of
  // 104 bytes follow, so record 1 begins at 116.
  static size_t record(int i) { return 12 + static_cast<size_t>(i) * 104; }
  // Data of record 0: 3 vertices, then the polygon record, its 3 vertex
  // indices, its material index, its colours, then the group.
  size_t polygon() const { return data + 36; }
  size_t vertexIndex() const { return data + 76; }
  size_t materialIndex() const { return data + 88; }
  // One material index (4 bytes) and three colours of 12 bytes follow offset 88, and 88 + 4 + 36 =
  // 128. Changing the triangle in SetUp moves these offsets.
  size_t group() const { return data + 128; }
  std::vector<uint8_t> matBytes, modelBytes;
  size_t data = 0;
};

TEST_F(CorruptModelSections, BadModelSectionsAreRefusedWhole) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  const size_t at = 0;
  // Word 100 of a free record is its link to the next free one, so writing 1 into record 1 makes
  // it point at itself. Slot 999 lies inside the material block but is free, since only slot 0 is
  // used. Cutting at data + 50 ends the file inside the polygon record, which spans 36 to 76.
  std::vector<Case> cases = {
      {"vertex index past the vertices", [&](auto& b) { putWord(b, vertexIndex() + 4, 3); }},
      {"negative vertex index", [&](auto& b) { putWord(b, vertexIndex(), -1); }},
      {"material index past the store", [&](auto& b) { putWord(b, materialIndex(), 5000); }},
      {"material index of a free slot", [&](auto& b) { putWord(b, materialIndex(), 999); }},
      {"group larger than the polygons", [&](auto& b) { putWord(b, group() + 4, 2); }},
      {"group material past the store", [&](auto& b) { putWord(b, group(), 1000); }},
      {"polygon of two vertices", [&](auto& b) { putWord(b, polygon(), 2); }},
      {"polygon of nine layers", [&](auto& b) { putWord(b, polygon() + 16, 9); }},
      {"vertex count past the drawing buffers", [&](auto& b) { putWord(b, record(0) + 20, 2000); }},
      {"morph count above the vertex count", [&](auto& b) { putWord(b, record(0) + 28, 4); }},
      {"group count above the polygon count", [&](auto& b) { putWord(b, record(0) + 92, 2); }},
      {"negative halo count", [&](auto& b) { putWord(b, record(0) + 32, -1); }},
      {"huge polygon count", [&](auto& b) { putWord(b, record(0) + 16, 0x7FFFFFFF); }},
      {"free list in a loop", [&](auto& b) { putWord(b, record(1) + 100, 1); }},
      {"free head outside", [&](auto& b) { putWord(b, at + 8, 9999); }},
      {"in-use count wrong", [&](auto& b) { putWord(b, at + 4, 5); }},
      {"free record with data", [&](auto& b) { putWord(b, record(1) + 16, 1); }},
      {"capacity beyond the file", [&](auto& b) { putWord(b, at, 100000); }},
      {"negative capacity", [&](auto& b) { putWord(b, at, -750); }},
      {"cut short", [&](auto& b) { b.resize(data + 50); }},
  };
  for (const Case& c : cases) {
    // Every case gets an empty module with sound materials, so a material index case fails on the
    // index and not on a missing store.
    restart();
    TmpFile mf(matBytes);
    ASSERT_EQ(gModReadMaterials(mf.get()), 0);
    // Spoiling a copy keeps the cases independent of one another.
    std::vector<uint8_t> bytes = modelBytes;
    c.spoil(bytes);
    TmpFile df(bytes);
    EXPECT_EQ(gModReadModels(df.get(), 0), -1) << c.name;
    EXPECT_EQ(gModGetModelCount(), 0) << c.name;
    EXPECT_EQ(gModGetUsedModelCount(), 0) << c.name;
    // The store still takes a sound section afterwards.
    TmpFile good(modelBytes);
    // Read into the same module without a restart: base 0 and one used model show that the refused
    // section left no record behind.
    EXPECT_EQ(gModReadModels(good.get(), 0), 0) << c.name;
    EXPECT_EQ(gModGetUsedModelCount(), 1) << c.name;
  }
}

TEST_F(CorruptModelSections, OneModelReadsAreCheckedToo) {
  TmpFile mf(matBytes);
  ASSERT_EQ(gModReadMaterials(mf.get()), 0);
  std::vector<uint8_t> bytes = modelBytes;
  // The triangle has vertices 0 to 2, so index 7 points past them.
  putWord(bytes, vertexIndex(), 7);
  TmpFile df(bytes);
  EXPECT_EQ(gModReadModel(df.get(), 0, 0), nullptr);
  EXPECT_EQ(gModGetUsedModelCount(), 0);
  bytes = modelBytes;
  // Moves the model's data to ten bytes past the end of the file. The used count must be 0
  // afterwards too, so a record taken for the read has to be given back.
  putWord(bytes, record(0) + 100, static_cast<int32_t>(bytes.size() + 10));
  TmpFile far(bytes);
  EXPECT_EQ(gModReadModel(far.get(), 0, 0), nullptr);
  EXPECT_EQ(gModGetUsedModelCount(), 0);
}

TEST_F(CorruptModelSections, BadMaterialSectionsAreRefusedWhole) {
  // Slot 0 is the material in use; slot fields at 16 + 44 i.
  auto slot = [](int i) { return 16 + static_cast<size_t>(i) * 44; };
  // A size of 33000 exceeds what the 16-bit links can number, 32767 at most. The loop case sends
  // slot 5 back to slot 3. Cutting at 100 bytes ends inside slot 1, which spans 60 to 104.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"too many blocks", [](auto& b) { putWord(b, 0, 33000); }},
      {"negative size", [](auto& b) { putWord(b, 0, -1000); }},
      {"size beyond the file", [](auto& b) { putWord(b, 0, 2000); }},
      {"used head outside", [](auto& b) { putWord(b, 12, 5000); }},
      {"free head on a used slot", [](auto& b) { putWord(b, 8, 0); }},
      {"in-use count wrong", [](auto& b) { putWord(b, 4, 2); }},
      {"broken back link", [&](auto& b) { putShort(b, slot(2) + 40, 7); }},
      {"list in a loop", [&](auto& b) { putShort(b, slot(5) + 42, 3); }},
      {"used slot flagged free", [&](auto& b) { b[slot(0) + 1] |= 0x20; }},
      {"surface type past the table", [&](auto& b) { putWord(b, slot(0) + 32, 500); }},
      {"cut short", [](auto& b) { b.resize(100); }},
  };
  for (const Case& c : cases) {
    restart();
    std::vector<uint8_t> bytes = matBytes;
    c.spoil(bytes);
    TmpFile mf(bytes);
    EXPECT_EQ(gModReadMaterials(mf.get()), -1) << c.name;
    // The array size must also be 0, which shows that a refused section leaves no empty block of
    // slots behind.
    EXPECT_EQ(gModGetMaterialArraySize(), 0) << c.name;
    EXPECT_EQ(gModGetMaterialCount(), 0) << c.name;
    TmpFile good(matBytes);
    EXPECT_EQ(gModReadMaterials(good.get()), 0) << c.name;
    EXPECT_EQ(gModGetMaterialCount(), 1) << c.name;
  }
}

TEST_F(CorruptModelSections, BadCycleRecordsAreRefused) {
  QMaterial* m = flat(4, 4, 4);
  gModMakeCycledMaterial(m, 2);
  TmpFile out;
  gModWriteMaterials(out.get());
  std::vector<uint8_t> good = out.bytes();
  // Cycle records follow the 1000 slots, so the first starts at 44016. It has 28 bytes, then one
  // word for each of the two frames.
  const size_t cycle = 16 + 1000 * 44;
  // Guards the offsets used below: if the layout changes, the test stops here instead of patching
  // unrelated bytes.
  ASSERT_EQ(good.size(), cycle + 28 + 8);
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
  } cases[] = {{"negative frame count", cycle + 16, -1},
               {"frames added past the count", cycle + 20, 3},
               {"frame count past the file", cycle + 16, 1000}};
  // Three added frames exceed the count of 2, and a count of 1000 would need 4000 bytes where 8
  // follow the record.
  for (const Case& c : cases) {
    restart();
    std::vector<uint8_t> bytes = good;
    putWord(bytes, c.at, c.value);
    TmpFile f(bytes);
    EXPECT_EQ(gModReadMaterials(f.get()), -1) << c.name;
    EXPECT_EQ(gModGetMaterialCount(), 0) << c.name;
  }
  // The unpatched bytes are read last, to show that the refusals came from the changed word.
  restart();
  TmpFile f(good);
  ASSERT_EQ(gModReadMaterials(f.get()), 0);
  EXPECT_EQ(gModMarkMaterial(0)->cycle->frameCount, 2);
}

TEST_F(CorruptModelSections, AFilledStoreRelinksTheSlotsItself) {
  // Into a store that holds materials the file's links are not used.
  flat(8, 8, 8);
  std::vector<uint8_t> bytes = matBytes;
  // The same change as the broken back link case, which an empty store refuses. Here the store
  // already has a block, so the read succeeds and returns base 1000.
  putShort(bytes, 16 + 2 * 44 + 40, 7);
  TmpFile f(bytes);
  EXPECT_EQ(gModReadMaterials(f.get()), 1000);
  EXPECT_EQ(gModGetMaterialCount(), 2);
  // Every free slot is reachable: 1998 more materials fit.
  QMaterial t = modtest::flatTemplate(0, 0, 0);
  // Two of the 2000 slots are in use, one from each source. The same template may be added
  // repeatedly, and an array size still at 2000 afterwards proves that no block was appended, so
  // the additions came from existing free slots.
  for (int i = 0; i < 1998; ++i) ASSERT_NE(gModAddMaterial(&t), nullptr);
  EXPECT_EQ(gModGetMaterialArraySize(), 2000);
}

}  // namespace
