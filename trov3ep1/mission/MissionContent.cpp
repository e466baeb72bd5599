#include "MissionContent.h"

#include <cstring>

#include "AiReport.h"
#include "AiTagValues.h"
#include "AivFile.h"
#include "Detail.h"
#include "GameType.h"
#include "HudText.h"
#include "MissionLoad.h"
#include "TrovLib.h"
#include "UtilKeys.h"
#include "WeaponType.h"
#include "gcls.h"
#include "gcls_clutter.h"
#include "gmod.h"
#include "qdec.h"
#include "qeff.h"
#include "qrdr.h"
#include "qvid.h"
#include "qwep.h"

namespace {

// The rectangle of a window node; the render buffer's when it has none.
QVidRect windowRect(gwNode* window) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (!window || gwWindowGetOrigin(window, &x, &y) != 0 || gwWindowGetResolution(window, &w, &h) != 0 || w <= 0 ||
      h <= 0)
    return QVidRect{0, 0, qVidGetRenderBufferWidth(), qVidGetRenderBufferHeight()};
  return QVidRect{x, y, x + w, y + h};
}

bool loadClutter(gwNode* world) {
  if (DetailGetNoClutter()) return false;
  ClutterSetFlag(1);
  ClutterReadParams("templates.qrd");
  ClutterLoadTemplates();
  return ClutterPlace(world) == 0;
}

}  // namespace

bool MissionContentLoad(QMissionContent what, gwNode* world, gwNode* camera, bool lowDetail) {
  switch (what) {
    case QMissionContent::Effects: {
      const bool ok = qEffLoadEffects(world, camera, "effects.qrd") == 0;
      gModPufferStart(1);
      return ok;
    }
    case QMissionContent::Animations:
      qEffAnimSetLoadOption(1);
      qEffAnimSetWorld(world);
      return qEffAnimLoadMission("anim.qrd") == 0;
    case QMissionContent::TerrainFeatures:
      return qDecInit(world) == 0;
    case QMissionContent::Weapons:
      // The low object detail saves the impact effects and their animations.
      qWepSetLoadFireEffects(lowDetail ? 0 : 1);
      qWepSetImpactAnimations(lowDetail ? 0 : 1);
      return qWepLoadTypes(world, "weapons.qrd", 0, CreateWeaponTypeInfo) == 0;
    case QMissionContent::Clutter:
      return loadClutter(world);
    case QMissionContent::Hud: {
      gwNode* window = gwListFindByName(kGwListWindows, "window1");
      const QVidRect view = windowRect(window);
      const QVidRect* screen = qVidGetScreenRect();
      const QVidRect display = screen && screen->right > screen->left ? *screen : view;
      HudTextSetup(&view, &display);
      BindViewCommands();
      return true;
    }
  }
  return false;
}

void MissionContentFree(QMissionContent what) {
  switch (what) {
    case QMissionContent::Effects:
      qEffUnloadEffects();
      break;
    case QMissionContent::Animations:
      qEffAnimFreeAll();
      qEffAnimSetWorld(nullptr);
      break;
    case QMissionContent::TerrainFeatures:
      qDecShutdown();
      break;
    case QMissionContent::Weapons:
      qWepUnloadTypes(FreeWeaponTypeInfo);
      break;
    case QMissionContent::Clutter:
      ClutterFree();
      break;
    case QMissionContent::Hud:
      break;
  }
}

// ---- the "player" record ---------------------------------------------------------------

namespace {

// The record is a list whose second element is a list of three numbers; the
// parser would take anything else as the origin, and the player would start
// there.
bool playerRecordUsable(QRdrNode* node) {
  if (!node || node->type != kQRdrList || !node->value.list) return false;
  const CQTagValues items = AiTagValuesOf(node);
  QRdrNode* position = items.item(2);
  if (!position || position->type != kQRdrList) return false;
  const CQTagValues p = AiTagValuesOf(position);
  float v;
  return p.count == 3 && AiNumberOf(p.item(1), &v) && AiNumberOf(p.item(2), &v) && AiNumberOf(p.item(3), &v);
}

}  // namespace

bool MissionReadPlayerRecord(QMissionPlayerRecord* out) {
  if (!out) return false;
  // The record holds the file for the lookup and lets it go after.
  CQAivRecord record;
  CQAivFile& file = AivFile();
  // An edit of the parameter editor was checked when it was made.
  if (file.cache.find("player") == file.cache.end()) {
    QRdrNode* node = file.FindRecordNode("player");
    if (!node) {
      AiDataReportf("the mission's vehicle file has no \"player\" record");
      return false;
    }
    if (!playerRecordUsable(node)) {
      AiDataReportf("record \"player\": needs a net id and a position of three numbers");
      return false;
    }
  }
  if (!record.LoadByName("player")) return false;
  std::memcpy(out->position, record.block.startPosition, sizeof out->position);
  out->heading = record.block.heading;
  out->team = record.block.team;
  out->startFlags = record.block.flags[0];
  return true;
}

bool CQMissionHost::LoadContent(QMissionContent what) {
  return MissionContentLoad(what, gUnload.world, gUnload.camera, DetailGetObjectLOD() == 2);
}
void CQMissionHost::FreeContent(QMissionContent what) { MissionContentFree(what); }
bool CQMissionHost::ReadPlayerRecord(QMissionPlayerRecord* out) { return MissionReadPlayerRecord(out); }

// ---- the vehicle lab's database --------------------------------------------------------

bool MissionLoadDatabase(int kind) {
  // The lab and the salvage screen reuse whatever scene a mission left; while
  // the loader is still building one (the lab opens over the briefing), the
  // engine's scene is the loader's alone.
  if (gClsIsSceneReady() || gUnload.LoaderWorking()) return false;
  gUnload.SetReaderPath(TrovLibGetDatabaseName(kind));
  return gUnload.LoadDatabase(kind);
}

void MissionUnloadDatabase() {
  if (gUnload.Loaded() || gUnload.LoaderWorking()) return;
  gUnload.UnloadDatabase();
}
