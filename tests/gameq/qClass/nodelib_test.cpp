// Node libraries: the library writer's trees read back equal through
// CQNodeLibrary, lookups, caching and copies, the reading log, and libraries
// and arguments that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gcls_nodelib.h"
#include "plat_files.h"
#include "qerr.h"
#include "qimg.h"
#include "scene_support.h"

namespace fs = std::filesystem;

namespace {

using scenetest::SceneTest;

// The space after each number keeps neighbouring values apart; without it 1 and 23 would read the
// same as 12 and 3.
void floats(std::ostringstream& o, const float* f, int n) {
  for (int i = 0; i < n; ++i) o << f[i] << ' ';
}

// A tree by names: records, class data, models (materials by colour and
// texture name), children in order.
void treeText(const gwNode* n, std::ostringstream& o, int depth) {
  // Trees are compared as text because addresses differ between the written scene and the one read
  // back. The queued and changed bits are masked out, since they record pending work and not what
  // a tree is. The box is shown by which storage it points to: 0 own, 1 model, 2 anything else.
  o << std::string(2 * depth, ' ') << n->name << " class=" << n->classType
    << " flags=" << (n->flags & ~(kGwNodeQueued | kGwNodeChanged)) << " f2=" << (n->flags2 & ~(kGwNode2ChildrenChanged | kGwNode2ModelChanged)) << " zone=" << int(n->zoneId)
    << " box=" << (n->box == n->ownBox ? 0 : n->box == n->modelBox ? 1 : 2) << " own ";
  floats(o, n->ownBox, 6);
  // The action is printed only as set or not set, so the function's address does not enter the
  // comparison.
  o << " action=" << (n->action != nullptr) << " owner=" << n->owner << '\n';
  // Class data is printed for object3d and LOD nodes, the two classes a library can hold.
  if (n->classType == kGwClassObject3D) {
    const auto* d = static_cast<const gwObject3DData*>(n->classData);
    o << "  obj " << d->flags << ' ';
    floats(o, d->local.m, 12);
  } else if (n->classType == kGwClassLOD) {
    const auto* d = static_cast<const gwLODData*>(n->classData);
    o << "  lod " << d->nearSq << ' ' << d->farSq << ' ' << d->morph << ' ' << d->morphLengthSq;
  }
  if (const QModel3D* m = n->model) {
    o << "\n  model " << m->kind << ' ' << m->flags << ' ' << m->vertexCount << 'v';
    for (int32_t i = 0; i < m->vertexCount; ++i) o << ' ' << m->vertices[i].x << ',' << m->vertices[i].y << ',' << m->vertices[i].z;
    for (int32_t p = 0; p < m->polygonCount; ++p) {
      const QPolygon& poly = m->polygons[p];
      o << " | " << poly.flags << ':';
      for (int32_t v = 0; v < gModPolyVertexCount(&poly); ++v) o << ' ' << poly.vertexIndices[v];
      for (int32_t l = 0; l < poly.layerCount; ++l) {
        const QMaterial* mat = poly.layerMaterials[l];
        o << " [" << mat->color[0] << ' ' << (mat->texture ? mat->texture->name : "-") << ']';
        if (poly.layerCoords)
          for (int32_t v = 0; v < gModPolyVertexCount(&poly); ++v) o << ' ' << poly.layerCoords[l][v].u;
      }
      if (poly.colors) o << " c" << poly.colors[0].x;
    }
  }
  o << '\n';
  for (int i = 0; i < n->childCount; ++i) treeText(n->children[i], o, depth + 1);
}

std::string treeText(const gwNode* n) {
  // The stream's default precision is six significant digits, so two equal texts mean equal floats
  // to that precision.
  std::ostringstream o;
  treeText(n, o, 0);
  return o.str();
}

void noAction(gwNode*) {}

// A test goes build, then run to make a library from scene.qbd, then freshScene, then
// CQNodeLibrary. The walker's text is taken during build, because only that string, and not the
// walker pointer, is of use once the scene has been replaced.
class NodeLibrary : public scenetest::StoredSceneTest {
 protected:
  // Two vehicle trees in a world: a walker with a textured hull, a LOD with
  // a crate and a gun; a lone turret.
  void build() {
    // The hull has a texture, coordinates, vertex colours and an id, so the comparison covers the
    // optional parts of a polygon. Its single four-cornered polygon also fixes the byte offsets
    // that BadLibrariesAreRefused works out.
    QMaterial* plate = texturedMaterial("hullplate");
    QModel3D* hull = gModNewModel();
    const QVec3 quad[4] = {{0, 0, 0}, {0, 2, 0}, {3, 2, 0}, {3, 0, 0}};
    const QTexCoord uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const QTexCoord* layers[1] = {uv};
    const QVec3 colours[4] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}};
    QIdSet id{1, {4, kQIdAny, kQIdAny}};
    ASSERT_EQ(gModAddPolygon(hull, 4, quad, nullptr, layers, 0, nullptr, 1, &plate, 2, 1, 0, &id, colours), 0);

    world = gwWorldNew();
    gwNodeSetName(world, "field");
    gwWorldSetExtents(world, 100, -100);
    gwWorldSetPartition(world, 50, -50);
    walker = group("walker");
    gwNodeSetModel(walker, hull);
    gwObject3DTranslate(walker, 1, 2, 3);
    // The callback is in place while the archive is written and taken off before walkerText is
    // made. The text therefore says action=0, which is what a tree read from a library must show.
    gwNodeSetActionCallback(walker, noAction);
    gwNode* lod = gwLODNew();
    gwNodeSetName(lod, "detail");
    gwLODSetMorph(lod, 1, 3);
    gwNodeAddChild(walker, lod);
    gwNodeAddChild(lod, boxNode("crate", 0, 0, 0, 1, 1, 1, 0, 1, 0));
    gwNodeAddChild(walker, boxNode("gun", 0, 0, 0, 0.5f, 0.5f, 2, 1, 2, 0));
    gwWorldAddChild(world, walker);
    gwNode* turret = boxNode("turret", 0, 0, 0, 2, 1, 2, 30, 0, -30);
    gwWorldAddChild(world, turret);
    gwSceneUpdate();
    ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
    gwNodeSetActionCallback(walker, nullptr);
    walkerText = treeText(walker);
  }


  // Replaces out and err with those of the latest run, so check them before running the tool
  // again.
  int run(const std::string& args) {
    trovtest::ToolRun r = trovtest::runTool("qnodelib", args, work);
    out = r.out;
    err = r.err;
    return r.status;
  }
  std::string game(const char* name) const { return (tree.game() / name).string(); }

  gwNode* world = nullptr;
  gwNode* walker = nullptr;
  std::string walkerText;
  trovtest::TempDir work;
  std::string out, err;
};

TEST_F(NodeLibrary, WriterTreesReadBackEqual) {
  build();
  // With no names given, the tool takes the trees directly under the world, here the walker and
  // the turret, hence "2 trees".
  ASSERT_EQ(run(game("scene.qbd") + " " + game("trovlib.qbd")), 0) << err;
  EXPECT_NE(out.find("2 trees"), std::string::npos) << out;
  freshScene();
  CQNodeLibrary lib;
  ASSERT_TRUE(lib.Open("trovlib.qbd"));
  testing::internal::CaptureStderr();
  gwNode* read = lib.FindTree("walker");
  testing::internal::GetCapturedStderr();
  ASSERT_NE(read, nullptr);
  // The callback the scene held is not in the library.
  EXPECT_EQ(treeText(read), walkerText);
  EXPECT_EQ(read->parentCount, 0);
  ASSERT_NE(read->model, nullptr);
  // The second lookup must come from the cache: the same pointer, no further nodes and, in the
  // capture below, no reading log at all.
  const int live = gwNodeGetLiveCount();
  testing::internal::CaptureStderr();
  EXPECT_EQ(lib.FindTree("walker"), read);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(gwNodeGetLiveCount(), live);
  testing::internal::CaptureStderr();
  EXPECT_NE(lib.FindTree("turret"), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(lib.FindTree("nothing"), nullptr);
  EXPECT_EQ(lib.CopyTree("nothing", 0, 0), nullptr);

  // Copies without their own models share the cached tree's.
  const int32_t uses = gModGetUseCount(read->model);
  // The copy has nodes of its own but binds the cached hull, so the hull's use count goes up by
  // exactly one.
  gwNode* copy = lib.CopyTree("walker", 0, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, read);
  EXPECT_EQ(copy->model, read->model);
  EXPECT_EQ(gModGetUseCount(read->model), uses + 1);
  ASSERT_EQ(copy->childCount, 2);
  EXPECT_STREQ(copy->children[0]->name, "detail");
  EXPECT_EQ(copy->children[1]->model, read->children[1]->model);
  lib.Close();
  // The cached trees stay in the scene.
  EXPECT_STREQ(read->name, "walker");
}

TEST_F(NodeLibrary, LogShowsTheTreeByDepth) {
  build();
  // Naming "detail" stores the LOD and its crate alone, although the LOD is a child of the walker
  // in the scene.
  ASSERT_EQ(run(game("scene.qbd") + " " + game("lib.qbd") + " detail"), 0) << err;
  freshScene();
  CQNodeLibrary lib;
  ASSERT_TRUE(lib.Open("lib.qbd"));
  testing::internal::CaptureStderr();
  ASSERT_NE(lib.FindTree("detail"), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  // The comparison stops before the first model line, which holds a byte count. That line is
  // indented by four spaces and the search matches the last two of them, so the expected text ends
  // in the other two.
  EXPECT_EQ(log.substr(0, log.find("  read model")),
            "reading node\n"
            "  read node: detail type=gw_lod\n"
            "  reading node\n"
            "    read node: crate type=gw_object3d\n"
            "  ");
  EXPECT_NE(log.find("\n    read model: 3 verts, 1 polys ["), std::string::npos) << log;
  // The endings close from the inside out: first the crate's at depth one, then the LOD's at depth
  // zero.
  EXPECT_TRUE(log.ends_with(" bytes\n  read complete\nread complete\n")) << log;
}

// Libraries of another version or format, and trees that are cut short or
// name materials and vertices that are not there: refused, leaving no node
// or model behind.
TEST_F(NodeLibrary, BadLibrariesAreRefused) {
  build();
  ASSERT_EQ(run(game("scene.qbd") + " " + game("good.qbd") + " walker"), 0) << err;
  freshScene();
  // Raw entries of a good library. Each damaged library is put together from them with a change of
  // a few bytes, so a refusal can be laid to that change.
  std::vector<uint8_t> tree, materials;
  {
    CQArchive a;
    ASSERT_TRUE(a.Open("good.qbd"));
    for (auto [name, out] : {std::pair{"walker", &tree}, std::pair{"materials", &materials}}) {
      const int i = a.FindEntry(name);
      uint32_t size = static_cast<uint32_t>(a.Entry(i)->size);
      out->resize(size);
      ASSERT_EQ(a.ReadEntry(i, out->data(), &size), kQArchiveOk);
    }
    a.Close();
  }
  // Writes the two header words, the shared materials and one tree stored under "walker". Version
  // 41 with format 1 is the pair that opens.
  auto library = [&](const char* file, int32_t version, int32_t format, const std::vector<uint8_t>& body) {
    CQArchive a;
    ASSERT_TRUE(a.Create(file)) << qErrBuffer;
    std::vector<uint8_t> v = gclsNodeLibWord(version), f = gclsNodeLibWord(format);
    a.AddEntry("version", v.data(), 4);
    a.AddEntry("format", f.data(), 4);
    a.AddEntry("materials", materials.data(), static_cast<int32_t>(materials.size()));
    a.AddEntry("walker", body.data(), static_cast<int32_t>(body.size()));
    ASSERT_TRUE(a.Close());
  };
  CQNodeLibrary lib;
  // A wrong version, a wrong format and a missing file fail in Open. The damaged trees further
  // down do open, and fail only when FindTree reads them.
  library("v40.qbd", 40, 1, tree);
  EXPECT_FALSE(lib.Open("v40.qbd"));
  library("f2.qbd", 41, 2, tree);
  EXPECT_FALSE(lib.Open("f2.qbd"));
  EXPECT_FALSE(lib.Open("missing.qbd"));

  const size_t model = kGclsNodeBytes + kGclsObject3DBytes;
  // The hull's four vertices take 4 * 12 bytes after the model header, and the first polygon's
  // vertex indices begin 40 bytes later. Four indices of 4 bytes follow, which puts the material
  // index at + 16. With four vertices the valid indices are 0 to 3, so 9 is outside.
  const size_t firstPolygonIndices = model + kGclsLibModelBytes + 4 * 12 + 40;
  struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
  } damages[] = {
      {"cut in the record", [](auto& b) { b.resize(100); }},
      {"cut in the model", [&](auto& b) { b.resize(model + 120); }},
      {"cut in the last child", [](auto& b) { b.resize(b.size() - 4); }},
      {"vertex index outside", [&](auto& b) { b[firstPolygonIndices] = 9; }},
      {"material index outside", [&](auto& b) { b[firstPolygonIndices + 16] = 7; }},
      {"vertex count huge", [&](auto& b) { b[model + 21] = 0x7F; }},
      {"class not storable", [](auto& b) { b[52] = kGwClassLight; }},
      {"child count huge", [](auto& b) { b[87] = 0x7F; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> body = tree;
    d.apply(body);
    library("bad.qbd", 41, 1, body);
    ASSERT_TRUE(lib.Open("bad.qbd"));
    // Some damage shows only after nodes and models have been made, as with a tree cut in its last
    // child. Both counts must return to these values, so a failed read has to take down what it
    // had built.
    const int live = gwNodeGetLiveCount();
    const int32_t models = gModGetUsedModelCount();
    testing::internal::CaptureStderr();
    EXPECT_EQ(lib.FindTree("walker"), nullptr);
    testing::internal::GetCapturedStderr();
    gwListFlushDeletes();
    EXPECT_EQ(gwNodeGetLiveCount(), live);
    EXPECT_EQ(gModGetUsedModelCount(), models);
    lib.Close();
  }

  // A callback word in a record is never taken.
  std::vector<uint8_t> body = tree;
  // Bytes 72 to 75 hold the callback word. An address stored by another run of the program means
  // nothing in this one, so the node must come out with no action whatever the record says.
  body[72] = 0x44;
  body[75] = 0x11;
  library("callback.qbd", 41, 1, body);
  ASSERT_TRUE(lib.Open("callback.qbd"));
  testing::internal::CaptureStderr();
  gwNode* read = lib.FindTree("walker");
  testing::internal::GetCapturedStderr();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->action, nullptr);
}

TEST_F(NodeLibrary, WriterRefusesBadArgumentsAndKeepsTheOldLibrary) {
  build();
  ASSERT_EQ(run(game("scene.qbd") + " " + game("keep.qbd") + " turret"), 0) << err;
  // Most of the runs below name keep.qbd as their output, so the bytes are kept to show that a
  // failed run leaves an existing library as it was.
  const std::string before = trovtest::readFile(game("keep.qbd"));
  // Exit code 2 is for arguments that are wrong in themselves, 1 for input that cannot be used and
  // 3 for output that cannot be created. "turret TURRET" counts as one name twice, so case is
  // ignored here. "materials" is refused because the library has an entry of its own by that name.
  struct Case {
    std::string args;
    int code;
    const char* message;
  } cases[] = {
      {"", 2, "usage"},
      {game("scene.qbd"), 2, "usage"},
      {game("scene.qbd") + " " + game("keep.qbd") + " turret TURRET", 2, "given once"},
      {game("scene.qbd") + " " + game("keep.qbd") + " materials", 2, "given once"},
      {game("none.qbd") + " " + game("keep.qbd"), 1, "not a readable scene archive"},
      {game("keep.qbd") + " " + game("keep.qbd"), 1, "not a readable scene archive"},
      {game("scene.qbd") + " " + game("keep.qbd") + " nobody", 1, "no node named \"nobody\""},
      {game("scene.qbd") + " " + game("keep.qbd") + " field", 1, "a library holds only object3d and LOD nodes"},
      {game("scene.qbd") + " /nonexistent/dir/lib.qbd", 3, "cannot create"},
      {game("scene.qbd") + " " + game("scene.qbd"), 2, "would replace the scene archive"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), c.code) << c.args;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
  }
  EXPECT_EQ(trovtest::readFile(game("keep.qbd")), before);
  // Nor may a failed run leave a half-made file beside the library.
  EXPECT_FALSE(fs::exists(game("keep.qbd.new")));
}

}  // namespace
