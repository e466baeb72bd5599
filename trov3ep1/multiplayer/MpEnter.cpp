// The local player's vehicle in a multiplayer mission: its place at the
// start and after a respawn.
#include <vector>

#include "CameraManager.h"
#include "Detail.h"
#include "ForceFeedback.h"
#include "GameState.h"
#include "MpMessages.h"
#include "MpRemote.h"
#include "MissionLoad.h"
#include "MpScores.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "Trov.h"
#include "TrovConfig.h"
#include "TrovNet.h"
#include "WeaponGroups.h"

namespace {

// Teams and the ammunition option, as at every placing.
void takeSide(CQMultiplayerGame* game, CQTrov* own) {
  const MpSideMasks m = MpMasksForSide(game->GetSide(MpLocalPlayer()));
  own->teamMask = m.team;
  own->friendMask = m.friends;
  own->enemyMask = m.enemies;
  if (own->weaponGroups) own->weaponGroups->SetUnlimitedAmmo(game->unlimitedAmmo != 0);
}

CQTrov* ownVehicle(CQPilot* pilot) {
  CQTrov* own = pilot ? pilot->GetVehicle() : nullptr;
  return own ? own : TrovFromVehicle(GamePlayerVehicle());
}

}  // namespace

bool MpEnterMission(CQPilot* pilot) {
  CQMultiplayerGame* game = MpCurrentGame();
  CQTrov* own = ownVehicle(pilot);
  if (!game || !own) return false;
  // 1. The sender's timing starts over; no state send is pending.
  TrovNetReset();
  own->lastStateId = 0;
  // 2. The configuration the others build this vehicle from.
  const DPID local = MpLocalPlayer();
  if (own->config) {
    const std::vector<uint8_t> record = own->config->BuildNetRecord();
    const std::vector<uint8_t> data = MpWriteConfigData(game->GetSkin(local), own->Chassis(), record.data(), record.size());
    if (!data.empty() && local) MpPublishPlayerData(local, data.data(), static_cast<uint32_t>(data.size()));
  }
  // 3. Side, options, scores, camera.
  takeSide(game, own);
  game->UpdateScores(true);
  if (game->externalCameras)
    if (CQCameraManager* cameras = CameraManager()) cameras->SelectCamera(1);
  // 4. The spawn record of the player's index.
  QVec3 at{};
  float heading = 0.0f;
  if (!MpFindSpawnPoint(*game, local, false, {}, &at, &heading)) return false;
  own->SetPlacement(&at, heading);
  // 5. The stick centres again.
  if (gForceFeedback) gForceFeedback->SetSpring(true);
  // 6. The protocol runs.
  MpRegisterHandlers();
  return true;
}

bool MpRespawnLocalPlayer(CQPilot* pilot) {
  CQMultiplayerGame* game = MpCurrentGame();
  CQTrov* own = ownVehicle(pilot);
  if (!game || !own) return false;
  // 1. Without respawns the player watches.
  if (!game->respawn) {
    game->externalCameras = 0;
    if (CQCameraManager* cameras = CameraManager()) cameras->SelectCamera(4);
    return false;
  }
  // 2. The vehicle anew, with side, options and settings.
  if (pilot && own->config) {
    pilot->AttachVehicle(own->config);
    own = ownVehicle(pilot);
    if (!own) return false;
  }
  takeSide(game, own);
  DetailApplyAll();
  // 3. The spawn record farthest from the others.
  std::vector<QVec3> others;
  for (const MpRemoteView& v : MpRemoteVehicleViews()) others.push_back(v.position);
  QVec3 at{};
  float heading = 0.0f;
  if (MpFindSpawnPoint(*game, MpLocalPlayer(), true, others, &at, &heading)) {
    own->SetPlacement(&at, heading);
    own->SendNetworkMessage(kMpMsgRespawn, 0);
  }
  // 4. Sensors, objectives, the stick alive again.
  own->SetSensorRange(kMaxSensorRange);
  gUnload.ReloadObjectives();
  if (gForceFeedback) {
    gForceFeedback->SetDeadSpring(false);
    gForceFeedback->SetSpring(true);
  }
  return true;
}
