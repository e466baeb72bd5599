/*
 * Works out the debriefing's numbers, captions and text rows from plain input, without drawing
 * anything. The small functions map results to ranks, messages and panels. DebriefScoreSheet
 * combines them: it sums the vehicles' points, adds objectives or waves according to the game
 * type, then derives the mission and campaign totals. Its rows go through one SheetWriter whose y
 * moves down with each row, so the order of the calls is the order on screen.
 */
#include "Debrief.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "GameState.h"
#include "qloc.h"

namespace {
constexpr int kGameStandalone = 5;
// Both bounds are inclusive: a total of 47000 already leaves the lowest campaign rank.
constexpr int64_t kRankMajorFrom = 47000, kRankColonelFrom = 1000000;
constexpr int32_t kRankMessages[5] = {472, 473, 474, 475, 476};
}  // namespace

int64_t DebriefWavePoints(int32_t waves, int32_t startWave, bool succeeded, int32_t* rank) {
  // Widening before the subtraction keeps it from overflowing, and the clamp turns an unfinished
  // first wave into 0 waves.
  const int64_t w = std::max<int64_t>(0, succeeded ? waves : static_cast<int64_t>(waves) - 1);
  const int64_t s = startWave;
  int64_t points = 1000 * w;
  // The bonus shrinks by 100 per wave and may go negative. Five successful waves from start wave 3
  // give 5000 + 300 + 200 + 100 + 0 - 100 = 5500 and rank 1; without success, four count and give
  // 4600 and rank 0.
  for (int64_t i = 0; i < w; ++i) points += 100 * s - 100 * i;
  if (rank) *rank = static_cast<int32_t>(w / 5);
  return points;
}

int32_t DebriefCampaignRank(int64_t total) {
  if (total < kRankMajorFrom) return 2;
  if (total < kRankColonelFrom) return 3;
  return 4;
}

int32_t DebriefStandaloneRank(int32_t progress, bool failed) {
  // A failed mission counts as one step less: progress 5 gives rank 4 on success, but on failure
  // it becomes 4 and gives rank 1.
  const int32_t p = failed ? progress - 1 : progress;
  if (p >= 2 && p <= 4) return 1;
  if (p >= 5 && p <= 10) return 4;
  return 0;
}

int32_t DebriefShownRank(int32_t rank, bool* hidden) {
  if (hidden) *hidden = rank == -1;
  // A hidden rank still returns 0, which is a valid index into the rank messages. Other values are
  // clamped, so 7 shows as 4.
  if (rank == -1) return 0;
  return std::clamp(rank, 0, 4);
}

int32_t DebriefRankMessage(int32_t shownRank) { return kRankMessages[std::clamp(shownRank, 0, 4)]; }

std::string DebriefTime(float seconds) {
  // Fractions are dropped, and negative or NaN input counts as 0: 3725.9 gives 01:02:05. Hours do
  // not wrap and grow past two digits from 100 on.
  const int64_t total = seconds > 0.0f ? static_cast<int64_t>(seconds) : 0;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  return text;
}

int32_t DebriefGoOnCaption(int type, bool fullSuccess, bool complete) {
  if (type == kGameInstantAction) return kMsgWinReplayMission;
  // Completion is tested before success, so a completed campaign or standalone series gets the
  // movie caption even without full success.
  if ((type == kGameCampaign || type == kGameStandalone) && complete) return kMsgWinPlayWinMovie;
  return fullSuccess ? kMsgWinNextMission : kMsgWinReplayMission;
}

int32_t DebriefResultCaption(int type, bool failed) {
  if (type == kGameInstantAction) return kMsgWinMissionResult;
  return failed ? kMsgWinMissionFailed : kMsgWinMissionSuccess;
}

int32_t DebriefLancemateEntry(int type, int panel, bool player, const char* pilotName) {
  if (type != kGameCampaign) return panel;
  if (player) return 0;
  for (int i = 0; i < 3; ++i) {
    const char* name = qLocText(kMsgLancemateNames[i]);
    // Lancemates are recognised by exact match with the localised name, so pilotName must be in
    // the language of the loaded texts.
    if (name && pilotName && std::strcmp(name, pilotName) == 0) return i + 1;
  }
  return -1;
}

std::array<int, kDebriefPanels> DebriefChoosePanels(const std::vector<QDebriefVehicle>& vehicles) {
  std::array<int, kDebriefPanels> panels;
  panels.fill(-1);
  // Teammates start at panel 1, so panel 0 stays -1 when no piloted player vehicle is listed. For
  // teammate, teammate, player the panels become 2, 0, 1, -1.
  int next = 1;
  for (size_t i = 0; i < vehicles.size(); ++i) {
    const QDebriefVehicle& v = vehicles[i];
    if (!v.piloted || !(v.player || v.teammate)) continue;
    if (v.player) {
      // The player's own vehicle keeps the first panel even when found late;
      // whoever held it moves to the next free panel.
      if (panels[0] >= 0 && next < kDebriefPanels) panels[static_cast<size_t>(next++)] = panels[0];
      panels[0] = static_cast<int>(i);
    } else if (next < kDebriefPanels) {
      panels[static_cast<size_t>(next++)] = static_cast<int>(i);
    }
  }
  return panels;
}

namespace {

std::string number(int64_t n) { return std::to_string(n); }

// Appends rows to a sheet owned by the caller, which must outlive the writer.
class SheetWriter {
 public:
  explicit SheetWriter(QDebriefSheet& out) : sheet(out) {}
  // A label and, when given, a number right-aligned under the number column.
  void Line(const std::string& label, const char* font, const std::string& value, const char* valueFont, int step) {
    sheet.texts.push_back({label, font, kDebriefLabelX, y});
    // The font pointer, not the value, decides whether a number is written; headers pass null.
    if (valueFont) sheet.texts.push_back({value, valueFont, kDebriefNumberX, y});
    y += step;
  }
  void Separator() {
    sheet.separators.push_back(y);
    y += 4;
  }
  QDebriefSheet& sheet;
  int32_t y = kDebriefLinesTop;
};

const char* text(int32_t message) {
  const char* t = qLocText(message);
  // Null becomes an empty string because Line builds a std::string from the result, which null
  // does not allow.
  return t ? t : "";
}

int64_t objectiveGroup(SheetWriter& w, int32_t header, const std::vector<QDebriefObjective>& group) {
  w.Line(text(header), "lab_large_white", "", nullptr, kDebriefStepHeader);
  int64_t sum = 0;
  for (const QDebriefObjective& o : group) {
    // Objectives that are invisible or have no description get neither a row nor points, even when
    // completed.
    if (!o.visible || o.description.empty()) continue;
    // The failed flag outweighs completed. Two completed objectives and one failed give three rows
    // and a sum of 5000.
    if (o.completed && !o.failed) {
      w.Line(o.description, "lab_small_green", number(kDebriefObjectivePoints), "lab_small_greenR", kDebriefStepEntry);
      sum += kDebriefObjectivePoints;
    } else {
      w.Line(o.description, "lab_small_red", text(kMsgWinFailed), "lab_small_redR", kDebriefStepEntry);
    }
  }
  return sum;
}

}  // namespace

QDebriefSheet DebriefScoreSheet(const QDebriefScoreInput& in) {
  QDebriefSheet sheet;
  SheetWriter w(sheet);
  const bool campaign = in.type == kGameCampaign;
  const bool objectives = campaign || in.type == kGameStandalone;

  for (const QDebriefVehicle& v : in.vehicles) {
    // An ineligible result keeps the three kill sums at 0; their rows are still written.
    if (!in.eligible) break;
    sheet.trovPoints += v.trovPoints;
    sheet.vehiclePoints += v.vehiclePoints;
    sheet.turretPoints += v.turretPoints;
  }
  if (objectives) {
    sheet.primarySum = objectiveGroup(w, kMsgWinPrimaryObjectives, in.primary);
    sheet.secondarySum = objectiveGroup(w, kMsgWinSecondaryObjectives, in.secondary);
  }
  if (in.type == kGameInstantAction && in.waves) {
    sheet.wavePoints = DebriefWavePoints(in.wavesFought, in.startWave, in.wavesSucceeded, &sheet.waveRank);
    w.Line(text(kMsgWinPrimaryObjectives), "lab_small_white", number(sheet.wavePoints), "lab_small_whiteR",
           kDebriefStepTally);
  }
  w.Line(text(kMsgTrovsDefeated), "lab_small_white", number(sheet.trovPoints), "lab_small_whiteR", kDebriefStepTally);
  if (objectives || in.type == kGameInstantAction) {
    w.Line(text(kMsgVehiclesDestroyed), "lab_small_white", number(sheet.vehiclePoints), "lab_small_whiteR",
           kDebriefStepTally);
    w.Line(text(kMsgTurretsDestroyed), "lab_small_white", number(sheet.turretPoints), "lab_small_whiteR",
           kDebriefStepTally);
  }
  // Every sum is included, also the vehicle and turret points of game types that get no row for
  // them.
  sheet.missionTotal = sheet.wavePoints + sheet.trovPoints + sheet.vehiclePoints + sheet.turretPoints +
                       sheet.primarySum + sheet.secondarySum;

  // Starting from the record keeps the old kill totals for entries that no panel below matches.
  for (int e = 0; e < kDebriefPanels; ++e) sheet.entryTotals[e] = in.recordKills[e];
  if (in.campaignRecord) {
    // Only a full success adds the mission: a record of 40000 and a mission of 7500 give 47500,
    // otherwise 40000.
    sheet.campaignTotal = in.recordTotal + (in.fullSuccess ? sheet.missionTotal : 0);
    w.Separator();
    w.Line(text(kMsgWinCampaignTotal), "lab_small_white", number(sheet.campaignTotal), "lab_small_whiteR",
           kDebriefStepTally);
    w.Line(text(kMsgWinMissionTotal), "lab_large_white", number(sheet.missionTotal), "lab_large_whiteR",
           kDebriefStepHeader);
    for (size_t panel = 0; panel < in.vehicles.size() && panel < kDebriefPanels; ++panel) {
      const QDebriefVehicle& v = in.vehicles[panel];
      const int entry = DebriefLancemateEntry(in.type, static_cast<int>(panel), v.player, v.pilot.c_str());
      if (entry < 0 || entry >= kDebriefPanels || v.pilot.empty()) continue;
      // Computed from the record rather than added to the running total, so two panels with the
      // same entry do not accumulate; the later one stands.
      sheet.entryTotals[entry] = in.recordKills[entry] + v.trovKills;
      w.Line(v.pilot, "lab_small_white", number(sheet.entryTotals[entry]), "lab_small_whiteR", kDebriefStepEntry);
    }
  } else if (sheet.missionTotal > 0) {
    w.Separator();
    w.Line(text(kMsgWinMissionTotal), "lab_large_white", number(sheet.missionTotal), "lab_large_whiteR",
           kDebriefStepHeader);
  }
  return sheet;
}
