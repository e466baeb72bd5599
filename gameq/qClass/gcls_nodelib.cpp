// Node libraries: reading named trees with their models and the shared
// material table, and the record code the library writer shares.
//
// Libraries are outside input like any archive: counts, indices and sizes are
// checked against the entry and the table, pointer words in the records mean
// nothing (an action callback in a record is never taken), and a tree that
// cannot be read leaves no node or model behind.
#include "gcls_nodelib.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gcls_internal.h"
#include "gmod.h"
#include "plat_files.h"
#include "qimg.h"

namespace {

// Bytes one polygon or one material group takes in a stored model; ReadModel uses them to check
// counts before it allocates. A polygon record is nine 32-bit words, 36 bytes, and the bytes of
// idSet.
constexpr int kPolygonBytes = 40;
constexpr int kGroupBytes = 12;

// Material flags a library template may not bring: store bookkeeping, and a
// cycle the table has no frames for.
constexpr uint16_t kTemplateDroppedFlags = kQMatCycled | kQMatFree | kQMatMarkUsed | kQMatMarkKeep | kQMatReferenced;

// One routine serves both directions, so reader and writer cannot drift apart in field order. The
// fields add up to kGclsMaterialTemplateBytes: 2 + 2 + 12 + 4 + 4 + 8 + 4 + 4 = 40. textureWord
// comes back as the stored word when reading; nonzero means that a texture name follows the
// template, which the caller must read or write itself.
void codeTemplate(GclsCodec& c, QMaterial& m, int32_t& textureWord) {
  c.u16(m.flags);
  c.u16(m.packedColor);
  c.floats(m.color, 3);
  textureWord = c.word(textureWord);
  c.u32(m.paramWord);
  c.floats(m.params, 2);
  c.i32(m.surfaceType);
  c.word(0);
  if (c.reading()) {
    m.texture = nullptr;
    m.cycle = nullptr;
  }
}

// The model's leading 100 bytes; pointer words are 0 and mean nothing.
void codeModel(GclsCodec& c, QModel3D& m) {
  c.u32(m.kind);
  c.u32(m.facadeMode);
  c.u32(m.flags);
  c.i32(m.useCount);
  c.i32(m.polygonCount);
  c.i32(m.vertexCount);
  c.i32(m.normalCount);
  c.i32(m.morphCount);
  c.i32(m.haloCount);
  c.f32(m.morphWeight);
  c.f32(m.uScrollSpeed);
  c.f32(m.vScrollSpeed);
  c.u32(m.scrollStamp);
  c.zeros(20);
  c.vec(m.centre);
  c.f32(m.radius);
  c.i32(m.lastHit);
  c.i32(m.groupCount);
  c.word(0);
}

template <typename T>
T* zeroArray(int64_t count) {
  if (count <= 0) return nullptr;
  auto* p = static_cast<T*>(qrealloc(nullptr, static_cast<int32_t>(count * static_cast<int64_t>(sizeof(T)))));
  if (p) std::memset(static_cast<void*>(p), 0, static_cast<size_t>(count) * sizeof(T));
  return p;
}

// Zero vectors is a success with a null array. The array is stored in *out before it is filled, so
// when the data runs short its owner already holds it and releases it.
bool readVecs(GclsCodec& c, int32_t n, QVec3** out) {
  *out = nullptr;
  if (n == 0) return true;
  *out = zeroArray<QVec3>(n);
  if (!*out) return false;
  for (int32_t i = 0; i < n; ++i) c.vec((*out)[i]);
  return c.ok();
}


}  // namespace

CQNodeLibrary::CQNodeLibrary() : materialsChanged_(0), readDepth_(0) {}

CQNodeLibrary::~CQNodeLibrary() { Close(); }

bool CQNodeLibrary::Open(const char* path) {
  // Open may be called on a library already in use; the old archive, its materials and its cached
  // trees are let go first, even if the new path then fails.
  Close();
  if (!path || !archive_.Open(path)) return false;
  // Reads a 32-bit little-endian entry. The entry must exist and be exactly 4 bytes long;
  // otherwise the value stays as it was and the check below fails.
  auto wordOf = [&](const char* name, int32_t* value) {
    const int index = archive_.FindEntry(name);
    uint8_t b[4] = {};
    uint32_t size = sizeof b;
    if (index < 0 || archive_.Entry(index)->size != 4 || archive_.ReadEntry(index, b, &size) != kQArchiveOk)
      return false;
    *value = static_cast<int32_t>(qUtlGetLE32(b));
    return true;
  };
  int32_t version = 0, format = 0;
  if (!wordOf("version", &version) || version != kGclsNodeLibVersion || !wordOf("format", &format) ||
      format != kGclsNodeLibFormat) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s is not a node library of version %d, format %d.", path,
                kGclsNodeLibVersion, kGclsNodeLibFormat);
    archive_.Close();
    return false;
  }
  if (!ReadMaterials()) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: the material table cannot be read.", path);
    // ReadMaterials may have stopped halfway with some entries already in the list, so they are
    // released here before the archive is closed.
    FreeEntries();
    archive_.Close();
    return false;
  }
  return true;
}

namespace {

// Callback for AddEntryFrom: user is the table of material pointers, and the result is the number
// of bytes written. A short write counts as a failure and gives -1.
int32_t writeMaterialsEntry(PlatFile file, void* user) {
  const auto* table = static_cast<const std::vector<QMaterial*>*>(user);
  GclsCodec c = GclsCodec::Writer();
  gclsNodeLibPutMaterials(c, *table);
  uint32_t put = 0;
  const auto size = static_cast<uint32_t>(c.bytes().size());
  if (!platFileWrite(file, c.bytes().data(), size, &put) || put != size) return -1;
  return static_cast<int32_t>(size);
}

}  // namespace

void CQNodeLibrary::Close() {
  if (materialsChanged_ && !materials_.empty() && archive_.Handle() != kPlatFileInvalid) {
    std::vector<QMaterial*> table;
    for (MaterialEntry* e : materials_) table.push_back(e->material);
    archive_.AddEntryFrom("materials", writeMaterialsEntry, &table);
  }
  // The rest leaves the object as it was after construction, so a second Close, such as the
  // destructor's after an explicit one, finds empty lists and no open handle.
  materialsChanged_ = 0;
  trees_.clear();
  FreeEntries();
  readDepth_ = 0;
  if (archive_.Handle() != kPlatFileInvalid) archive_.Close();
}

void CQNodeLibrary::FreeEntries() {
  for (MaterialEntry* e : materials_) {
    // Ownership depends on resolved: an unresolved entry holds the template that ReadMaterials
    // allocated, while a resolved one points at the interned material, which other models may be
    // using and which must not be freed here.
    if (!e->resolved) std::free(e->material);
    std::free(e->textureName);
    delete e;
  }
  materials_.clear();
}

bool CQNodeLibrary::ReadMaterials() {
  const int index = archive_.FindEntry("materials");
  // A library without a table still opens. Resolve then rejects whatever index it is given, so
  // trees whose polygons have no layers can be read and others fail.
  if (index < 0) return true;
  const int64_t fileSize = platFileSize(archive_.Handle());
  const int32_t entrySize = archive_.Entry(index)->size;
  // The entry must hold at least the 4-byte count, and a size larger than the whole file is
  // refused before memory is allocated for it.
  if (entrySize < 4 || entrySize > fileSize) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(entrySize));
  uint32_t size = static_cast<uint32_t>(bytes.size());
  if (archive_.ReadEntry(index, bytes.data(), &size) != kQArchiveOk) return false;
  GclsCodec c = GclsCodec::Reader(bytes.data(), bytes.size());
  int32_t count = 0;
  c.i32(count);
  // 40 bytes is the least a material takes, since a name may follow, so this bounds the loop: 100
  // materials need at least 4000 bytes. Names get their own check below.
  if (!c.fits(count, kGclsMaterialTemplateBytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto* m = static_cast<QMaterial*>(std::calloc(1, sizeof(QMaterial)));
    if (!m) return false;
    auto* e = new MaterialEntry{m, 0, nullptr};
    // Entered in the list before it is parsed, so that FreeEntries releases the template and the
    // name if a later step returns false.
    materials_.push_back(e);
    int32_t textureWord = 0;
    codeTemplate(c, *m, textureWord);
    m->flags = static_cast<uint16_t>(m->flags & ~kTemplateDroppedFlags);
    if (m->surfaceType < 0 || m->surfaceType >= kQMatMaxSurfaceTypes) return false;
    if (textureWord != 0) {
      int32_t length = -1;
      c.i32(length);
      if (!c.fits(length, 1)) return false;
      // The extra zeroed byte ends the string, as the stored name carries a length and no
      // terminator: a length of 4 allocates 5 bytes.
      e->textureName = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
      if (!e->textureName) return false;
      c.raw(e->textureName, static_cast<size_t>(length));
    }
    // A textured flag without a texture would leave the drawing nothing to draw.
    if (!e->textureName) m->flags = static_cast<uint16_t>(m->flags & ~kQMatTextured);
    if (!c.ok()) return false;
  }
  return true;
}

// Turns a table index into a shared material on first use. Textures are looked up here and not in
// ReadMaterials, so opening a library does not fetch textures for materials that no tree read so
// far refers to.
QMaterial* CQNodeLibrary::Resolve(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(materials_.size())) return nullptr;
  MaterialEntry* e = materials_[static_cast<size_t>(index)];
  if (e->resolved) return e->material;
  if (e->textureName) e->material->texture = qImgGetTexture(e->textureName);
  QMaterial* interned = gModInternMaterial(e->material);
  // The entry stays unresolved and keeps its template, so a later call can try again and
  // FreeEntries still frees it.
  if (!interned) return nullptr;
  // The template is gone from here on. Callers must keep the pointer returned and not one taken
  // from the entry earlier.
  std::free(e->material);
  e->material = interned;
  e->resolved = 1;
  return interned;
}

void CQNodeLibrary::Log(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The field width grows by two columns per level of readDepth_, which sets the messages of
  // nested nodes in under their parent's. Text beyond 1023 characters is cut by vsnprintf.
  std::fprintf(stderr, "%*s%s", 2 * readDepth_, "", text);
}

gwNode* CQNodeLibrary::FindTree(const char* name) {
  if (!name) return nullptr;
  // The cache is searched by the root node's own name, while the archive is searched by entry
  // name. The two must agree for a second call to find the tree already read.
  for (gwNode* root : trees_)
    if (std::strcmp(root->name, name) == 0) return root;
  if (archive_.Handle() == kPlatFileInvalid) return nullptr;
  const int index = archive_.FindEntry(name);
  if (index < 0) return nullptr;
  const int32_t entrySize = archive_.Entry(index)->size;
  const int64_t fileSize = platFileSize(archive_.Handle());
  if (entrySize <= 0 || entrySize > fileSize) return nullptr;
  std::vector<uint8_t> bytes(static_cast<size_t>(entrySize));
  uint32_t size = static_cast<uint32_t>(bytes.size());
  if (archive_.ReadEntry(index, bytes.data(), &size) != kQArchiveOk) return nullptr;
  GclsCodec c = GclsCodec::Reader(bytes.data(), bytes.size());
  // Collects the nodes as ReadNode creates them, including those not yet linked to a parent, so a
  // failure at any depth can release the whole partial tree.
  std::vector<gwNode*> made;
  readDepth_ = 0;
  gwNode* root = ReadNode(c, nullptr, &made);
  // Reset after the read as well as before, because ReadNode steps the depth back only when it
  // succeeds.
  readDepth_ = 0;
  if (!root) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Node library tree %s cannot be read.", name);
    gclsReleaseNodes(made);
    return nullptr;
  }
  // Brings the models into line with the current merge setting. A model stored merged is expanded
  // when merging is off, and an unmerged one is merged when it is on; where flag and setting
  // agree, it is just compacted. This waits until the whole tree has been read, so no work goes
  // into a tree that is then dropped.
  const bool merge = gModGetMergeEnable() != 0;
  for (gwNode* n : made) {
    QModel3D* m = n->model;
    if (!m) continue;
    gModCompactMaterials(m);
    if (merge && !(m->flags & kQModMerged))
      gModMergePolygons(m, 0x7FFFFFFF, 0x7FFFFFFF);
    else if (!merge && (m->flags & kQModMerged))
      gModExpandStrips(m);
  }
  // Cached last, so trees_ holds no tree that failed to read.
  trees_.push_back(root);
  return root;
}

gwNode* CQNodeLibrary::CopyTree(const char* name, int copyModels, int copyMode) {
  gwNode* tree = FindTree(name);
  if (!tree) return nullptr;
  // Both modes are narrowed to one byte, so values must lie within 0 to 255; 256 would arrive as
  // 0.
  return gwNodeCopyTree(tree, static_cast<uint8_t>(copyModels), static_cast<uint8_t>(copyMode));
}

// Reads one node and then, by recursion, its children, in the order putTree writes them: record,
// class data, model, child trees. Null means failure; the nodes created so far are left in made
// for FindTree to release.
gwNode* CQNodeLibrary::ReadNode(GclsCodec& c, gwNode* parent, std::vector<gwNode*>* made) {
  Log("reading node\n");
  ++readDepth_;
  // The root is read at depth 1, so 64 levels pass and the 65th is refused. putTree counts from 0
  // and refuses at 64, which is the same limit.
  if (readDepth_ > kGclsNodeLibMaxDepth) return nullptr;
  // The record is taken as one block and decoded by a second reader, so c moves on by exactly
  // kGclsNodeBytes before the class data.
  std::vector<uint8_t> record(kGclsNodeBytes);
  c.raw(record.data(), record.size());
  if (!c.ok()) return nullptr;
  gwNode stored{};
  GclsNodeWords words;
  GclsCodec r = GclsCodec::Reader(record.data(), record.size());
  gclsCodeNode(r, stored, words, false);
  Log("read node: %s type=%s\n", stored.name, gwClassName(stored.classType));

  gwNode* node = nullptr;
  if (stored.classType == kGwClassObject3D) {
    node = gwObject3DNew();
    // Noted before the class data is read, so that the node is released if that read fails. The
    // LOD branch does the same.
    made->push_back(node);
    gclsCodeObject3D(c, *gclsObject(node));
  } else if (stored.classType == kGwClassLOD) {
    node = gwLODNew();
    made->push_back(node);
    gclsCodeLOD(c, *gclsLOD(node));
  } else {
    return nullptr;
  }
  // words.box picks one of three boxes, so anything but 0, 1 or 2 is refused. childCount just
  // drives the loop below and is not copied, as the children are linked one by one.
  if (!c.ok() || words.box < 0 || words.box > 2 || stored.childCount < 0) return nullptr;

  // The record over the new node, but for what the node's life in this
  // scene owns: class data, queue marks, update entry, links.
  const uint32_t keptFlags = node->flags & (kGwNodeQueued | kGwNodeChanged);
  std::memcpy(node->name, stored.name, sizeof node->name);
  node->flags = (stored.flags & ~(kGwNodeQueued | kGwNodeChanged)) | keptFlags;
  node->ownerKind = stored.ownerKind;
  node->flags2 = stored.flags2;
  node->zoneId = stored.zoneId;
  node->actionPriority = stored.actionPriority;
  std::memcpy(node->cellRange, stored.cellRange, sizeof node->cellRange);
  node->sphereCentre = stored.sphereCentre;
  node->sphereRadius = stored.sphereRadius;
  std::memcpy(node->ownBox, stored.ownBox, sizeof node->ownBox);
  std::memcpy(node->modelBox, stored.modelBox, sizeof node->modelBox);
  std::memcpy(node->childrenBox, stored.childrenBox, sizeof node->childrenBox);
  node->lightingStamp = stored.lightingStamp;
  node->moveStamp = stored.moveStamp;
  // box points into the node itself, so it is set to the new node's own array; the stored word
  // says which: 1 for modelBox, 2 for childrenBox, 0 for ownBox.
  node->box = words.box == 1 ? node->modelBox : words.box == 2 ? node->childrenBox : node->ownBox;
  // Linked before its model and children are read, so the tree grows from the root downwards. A
  // nonzero result means the node was not added, and the read fails.
  if (parent && gwNodeAddChild(parent, node) != 0) return nullptr;
  if (words.model != 0 && !ReadModel(c, node)) return nullptr;
  for (int16_t i = 0; i < stored.childCount; ++i)
    if (!ReadNode(c, node, made)) return nullptr;
  --readDepth_;
  Log("read complete\n");
  return node;
}

// Reads the model header, the vertex, normal and morph arrays, the polygon records and then the
// arrays of those polygons, in putModel's order. The model belongs to the node from early on, so
// the early returns need no cleanup of their own.
bool CQNodeLibrary::ReadModel(GclsCodec& c, gwNode* node) {
  const size_t start = c.size();
  QModel3D stored{};
  codeModel(c, stored);
  if (!c.ok()) return false;
  QModel3D* m = gModNewModel();
  if (!m) return false;
  // Bound at once, so that a failure below releases it with the node.
  gwNodeSetModel(node, m);
  // The link and use count belong to the live model, the count reflecting its binding to the node,
  // so they are saved across the assignment that overwrites the whole struct. stored began zeroed
  // and codeModel sets no array pointers, so the arrays start out null.
  const int32_t link = m->link;
  const int32_t uses = m->useCount;
  *m = stored;
  m->link = link;
  m->useCount = uses;
  const int32_t polygons = stored.polygonCount, vertices = stored.vertexCount, normals = stored.normalCount,
                morphs = stored.morphCount, groups = stored.groupCount;
  // Counts become live only with their arrays; halos are not carried.
  m->polygonCount = m->vertexCount = m->normalCount = m->morphCount = m->haloCount = m->groupCount = 0;
  if (polygons < 0 || vertices < 0 || vertices > kQModMaxVertices || normals < 0 || normals > kQModMaxVertices ||
      morphs < 0 || morphs > vertices || groups < 0 || groups > polygons)
    return false;
  if (!c.fits(vertices, 12) || !readVecs(c, vertices, &m->vertices)) return false;
  m->vertexCount = vertices;
  if (!c.fits(normals, 12) || !readVecs(c, normals, &m->normals)) return false;
  m->normalCount = normals;
  if (!c.fits(morphs, 12) || !readVecs(c, morphs, &m->morphs)) return false;
  m->morphCount = morphs;
  // Checked before the three allocations below, which grow with this count: 1000 polygons need
  // 40000 bytes left in the entry.
  if (!c.fits(polygons, kPolygonBytes)) return false;

  // The words that say whether an optional array follows. They are kept aside because the polygon
  // records come first as one block and the arrays only after the last record.
  struct Words {
    int32_t indices, normalIndices, coords, colors;
  };
  std::vector<Words> words(static_cast<size_t>(polygons));
  if (polygons > 0) {
    m->polygons = zeroArray<QPolygon>(polygons);
    if (!m->polygons) return false;
  }
  std::vector<QPolygon> polys(static_cast<size_t>(polygons));
  for (int32_t i = 0; i < polygons; ++i) {
    QPolygon& p = polys[static_cast<size_t>(i)];
    Words& w = words[static_cast<size_t>(i)];
    c.u32(p.flags);
    c.i32(p.priority);
    w.indices = c.word(0);
    w.normalIndices = c.word(0);
    c.i32(p.layerCount);
    c.word(0);
    w.coords = c.word(0);
    w.colors = c.word(0);
    c.word(0);
    c.raw(&p.idSet, sizeof p.idSet);
  }
  if (!c.ok()) return false;
  for (int32_t i = 0; i < polygons; ++i) {
    QPolygon* p = &m->polygons[i];
    const QPolygon& s = polys[static_cast<size_t>(i)];
    const Words& w = words[static_cast<size_t>(i)];
    p->flags = s.flags;
    p->priority = s.priority;
    p->idSet = s.idSet;
    // Counted before its arrays are read, so a polygon that fails halfway is released with the
    // model. The zeroed array makes the pointers not yet filled null.
    ++m->polygonCount;
    // The vertex count is not stored as a number; it is worked out from the polygon's fields, so
    // those must be copied first. The count sizes the arrays that follow.
    const int32_t n = gModPolyVertexCount(p);
    const int32_t layers = s.layerCount;
    if (n < 3 || n > kQModMaxStripVertices || layers < 0 || layers > kQModMaxLayers) return false;
    if (!c.fits(n, 4)) return false;
    p->vertexIndices = zeroArray<int32_t>(n);
    if (!p->vertexIndices) return false;
    for (int32_t k = 0; k < n; ++k) {
      c.i32(p->vertexIndices[k]);
      if (p->vertexIndices[k] < 0 || p->vertexIndices[k] >= vertices) return false;
    }
    // Indices follow only when both the flag and the word are set, the same condition putModel
    // writes under. Otherwise the flag is cleared, so it does not promise an array that is absent.
    if ((p->flags & kQPolyNormals) && w.normalIndices != 0) {
      if (!c.fits(n, 4)) return false;
      p->normalIndices = zeroArray<int32_t>(n);
      if (!p->normalIndices) return false;
      for (int32_t k = 0; k < n; ++k) {
        c.i32(p->normalIndices[k]);
        if (p->normalIndices[k] < 0 || p->normalIndices[k] >= normals) return false;
      }
    } else {
      p->flags &= ~kQPolyNormals;
    }
    if (layers > 0) {
      if (!c.fits(layers, 4)) return false;
      p->layerMaterials = zeroArray<QMaterial*>(layers);
      if (!p->layerMaterials) return false;
      // layerCount goes live once its array exists; the slots not yet resolved are null from
      // zeroArray.
      p->layerCount = layers;
      for (int32_t l = 0; l < layers; ++l) {
        // Starts at -1, which Resolve rejects, so an index that was not read cannot pass for
        // material 0.
        int32_t index = -1;
        c.i32(index);
        p->layerMaterials[l] = Resolve(index);
        if (!p->layerMaterials[l]) return false;
      }
      if (w.coords != 0) {
        // One u, v pair of 8 bytes per vertex and layer: 2 layers of 5 vertices need 80 bytes. The
        // product is taken in 64 bits so it cannot wrap.
        if (!c.fits(static_cast<int64_t>(layers) * n, 8)) return false;
        p->layerCoords = zeroArray<QTexCoord*>(layers);
        if (!p->layerCoords) return false;
        for (int32_t l = 0; l < layers; ++l) {
          p->layerCoords[l] = zeroArray<QTexCoord>(n);
          if (!p->layerCoords[l]) return false;
          for (int32_t k = 0; k < n; ++k) {
            c.f32(p->layerCoords[l][k].u);
            c.f32(p->layerCoords[l][k].v);
          }
        }
      }
    }
    if (w.colors != 0 && (!c.fits(n, 12) || !readVecs(c, n, &p->colors))) return false;
    // One working word per vertex, zeroed and not taken from the entry. The test below also
    // catches a failed read of the coordinates, which are not checked one at a time.
    p->scratch = zeroArray<uint32_t>(n);
    if (!p->scratch || !c.ok()) return false;
  }
  // Material groups are rebuilt from the polygons when needed.
  if (!c.fits(groups, kGroupBytes)) return false;
  std::vector<uint8_t> skip(static_cast<size_t>(groups) * kGroupBytes);
  c.raw(skip.data(), skip.size());
  if (!c.ok()) return false;
  // Replaces the modelBox that ReadNode copied from the record with one computed from the vertices
  // just read. If box points at modelBox, it sees the new values.
  gModComputeBounds(m, node->modelBox);
  Log("read model: %d verts, %d polys [%d] bytes\n", m->vertexCount, m->polygonCount,
      static_cast<int>(c.size() - start));
  return true;
}

// ---- writing ---------------------------------------------------------------------------

std::vector<uint8_t> gclsNodeLibWord(int32_t value) {
  GclsCodec c = GclsCodec::Writer();
  c.word(value);
  return c.bytes();
}

void gclsNodeLibPutMaterials(GclsCodec& c, const std::vector<QMaterial*>& materials) {
  c.word(static_cast<int32_t>(materials.size()));
  for (QMaterial* source : materials) {
    // The codec takes its fields by reference for both directions, so it is given a copy and the
    // source stays untouched.
    QMaterial m = *source;
    // A flag without a texture, or a texture without a name, is written with texture word 0 and no
    // name; ReadMaterials then drops the textured flag.
    const char* name = (m.flags & kQMatTextured) && m.texture && m.texture->name[0] ? m.texture->name : nullptr;
    int32_t textureWord = name ? 1 : 0;
    codeTemplate(c, m, textureWord);
    if (name) {
      // Bounded by the array's size in case the name fills it without a terminator. For "rock" the
      // word is 4 and four characters follow.
      const size_t length = strnlen(name, sizeof m.texture->name);
      c.word(static_cast<int32_t>(length));
      c.raw(const_cast<char*>(name), length);
    }
  }
}

namespace {

// Matches by pointer, so two materials with equal contents at different addresses get separate
// slots. Entries are only appended, which keeps indices already written valid: with two in the
// table, a new one gets index 2. The table itself must therefore be written after the last tree.
int32_t tableIndex(std::vector<QMaterial*>* table, QMaterial* m) {
  for (size_t i = 0; i < table->size(); ++i)
    if ((*table)[i] == m) return static_cast<int32_t>(i);
  table->push_back(m);
  return static_cast<int32_t>(table->size() - 1);
}

// Works on a shallow copy so that counts can be cleared without touching the live model. Halos and
// groups are not written, and a groupCount of 0 makes ReadModel skip no bytes for them.
void putModel(GclsCodec& c, const QModel3D* source, std::vector<QMaterial*>* table) {
  QModel3D m = *source;
  m.useCount = 0;
  m.haloCount = 0;
  m.groupCount = 0;
  codeModel(c, m);
  for (int32_t i = 0; i < m.vertexCount; ++i) c.vec(m.vertices[i]);
  for (int32_t i = 0; i < m.normalCount; ++i) c.vec(m.normals[i]);
  for (int32_t i = 0; i < m.morphCount; ++i) c.vec(m.morphs[i]);
  for (int32_t i = 0; i < m.polygonCount; ++i) {
    QPolygon p = m.polygons[i];
    c.u32(p.flags);
    c.i32(p.priority);
    c.word(gModPolyVertexCount(&p) ? 1 : 0);
    c.word(p.normalIndices ? 1 : 0);
    c.i32(p.layerCount);
    c.word(0);
    c.word(p.layerCoords ? 1 : 0);
    c.word(p.colors ? 1 : 0);
    c.word(0);
    c.raw(&p.idSet, sizeof p.idSet);
  }
  // Second pass, after the last polygon record. The conditions here must match the presence words
  // written above and the tests in ReadModel, since nothing else marks where one array ends and
  // the next begins.
  for (int32_t i = 0; i < m.polygonCount; ++i) {
    const QPolygon& p = m.polygons[i];
    const int32_t n = gModPolyVertexCount(&p);
    for (int32_t k = 0; k < n; ++k) c.word(p.vertexIndices[k]);
    if ((p.flags & kQPolyNormals) && p.normalIndices)
      for (int32_t k = 0; k < n; ++k) c.word(p.normalIndices[k]);
    for (int32_t l = 0; l < p.layerCount; ++l) c.word(tableIndex(table, p.layerMaterials[l]));
    if (p.layerCoords) {
      for (int32_t l = 0; l < p.layerCount; ++l) {
        for (int32_t k = 0; k < n; ++k) {
          // A layer without coordinates is written as zeros, because the reader expects a full row
          // for each layer once the coords word is set.
          QTexCoord t = p.layerCoords[l] ? p.layerCoords[l][k] : QTexCoord{0, 0};
          c.f32(t.u);
          c.f32(t.v);
        }
      }
    }
    if (p.colors)
      for (int32_t k = 0; k < n; ++k) c.vec(p.colors[k]);
  }
}

// Checks a node before writing it, then recurses into its children. On false, the codec and the
// table keep what earlier nodes added, so the caller should discard both; why must not be null.
bool putTree(GclsCodec& c, gwNode* n, std::vector<QMaterial*>* table, std::string* why, int depth) {
  if (depth >= kGclsNodeLibMaxDepth) {
    *why = std::string("tree deeper than ") + std::to_string(kGclsNodeLibMaxDepth) + " levels at " + n->name;
    return false;
  }
  if ((n->classType != kGwClassObject3D && n->classType != kGwClassLOD) || !n->classData) {
    *why = std::string("node ") + n->name + " is a " + gwClassName(n->classType) +
           "; a library holds only object3d and LOD nodes";
    return false;
  }
  // Checked before anything of this node is written, as tableIndex would otherwise enter a null
  // material, which gclsNodeLibPutMaterials dereferences.
  for (int l = 0; n->model && l < n->model->polygonCount; ++l)
    for (int32_t k = 0; k < n->model->polygons[l].layerCount; ++k)
      if (!n->model->polygons[l].layerMaterials || !n->model->polygons[l].layerMaterials[k]) {
        *why = std::string("node ") + n->name + " has a polygon layer without a material";
        return false;
      }
  gwNode record = *n;
  GclsNodeWords words;
  // Turns the box pointer into the number that ReadNode maps back. It is compared on n, since the
  // copy's arrays lie at other addresses.
  words.box = n->box == n->modelBox ? 1 : n->box == n->childrenBox ? 2 : 0;
  words.model = n->model ? 1 : 0;
  gclsCodeNode(c, record, words, false);
  if (n->classType == kGwClassObject3D) {
    gwObject3DData d = *gclsObject(n);
    gclsCodeObject3D(c, d);
  } else {
    gwLODData d = *gclsLOD(n);
    gclsCodeLOD(c, d);
  }
  if (n->model) putModel(c, n->model, table);
  for (int i = 0; i < n->childCount; ++i)
    if (!putTree(c, n->children[i], table, why, depth + 1)) return false;
  return true;
}

}  // namespace

bool gclsNodeLibPutTree(GclsCodec& c, gwNode* root, std::vector<QMaterial*>* table, std::string* why) {
  if (!root) {
    *why = "no tree";
    return false;
  }
  return putTree(c, root, table, why, 0);
}
