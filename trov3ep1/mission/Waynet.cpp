/*
 * Keeps lists of nav points, moves a current index through them and shows the current one as a
 * world marker or a screen-edge arrow. SelectNav and Step change the index and end in PlaceMarker;
 * DrawCurrentNav only computes the shared arrow state, which NavArrowDraw paints afterwards. The
 * field-base waynet takes the mission waynet's place while a base is being chosen: WaynetOnCommand
 * advances its state and WaynetRelease undoes the exchange. All waynets share one set of HUD
 * images, loaded by the first holder and freed with the last.
 */
#include "Waynet.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AiPilot.h"
#include "Mission.h"
#include "MissionServices.h"
#include "Targetable.h"
#include "Vehicle.h"
#include "gcls.h"
#include "qimg.h"
#include "qtwod.h"

namespace {

constexpr int kNodeListAll = 6;
// Width of the id range WaynetCreate searches, from the base up to base + 99.
constexpr int kWaynetIds = 100;
constexpr int kReachSoundNameChars = 64;

// The copies come from strdup, so the destructors must use std::free on them; a null text stays
// null.
char* copyText(const char* s) { return s ? strdup(s) : nullptr; }

float distanceSquared(const QVec3& a, const QVec3& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// ---- the shared HUD images ----

const char* const kIconNames[2] = {"hud_waypoint_icon", "hud_mfbwaypoint_icon"};
const char* const kArrowNames[kNavArrowImages] = {
    "hud_navarrow_left", "hud_navarrow_right", "hud_navarrow_up", "hud_navarrow_down",
    "hud_mfbarrow_left", "hud_mfbarrow_right", "hud_mfbarrow_up", "hud_mfbarrow_down",
};

// Filled when holders goes from 0 to 1 and emptied when it returns to 0. The one bitmap is given a
// different arrow image at each draw.
struct HudImages {
  int holders = 0;
  QImage* icons[2] = {nullptr, nullptr};
  QImage* arrows[kNavArrowImages] = {};
  CQTwoDBitmap* arrow = nullptr;  // shows one of the arrows
};
HudImages gImages;
QNavArrow gArrow;

void freeHudImages() {
  for (QImage*& i : gImages.icons) i = qImgRelease(i);
  for (QImage*& i : gImages.arrows) i = qImgRelease(i);
  delete gImages.arrow;
  gImages.arrow = nullptr;
  // Resets the arrow to hidden, so a position worked out with the old images is not carried over
  // to the next load.
  gArrow = QNavArrow{};
}

}  // namespace

// ---- CQNavPoint ----

CQNavPoint::CQNavPoint(const char* navName, const char* navLabel, const QVec3* at, const int32_t* links,
                       int linkCount, bool isFieldBase, bool isVisible, bool isFixed, bool isAutoAdvance,
                       bool isHidden, bool isStationPlaced)
    : fieldBase(isFieldBase),
      stationPlaced(isStationPlaced),
      fixed(isFixed),
      autoAdvance(isAutoAdvance),
      visible(isVisible),
      hidden(isHidden),
      name(copyText(navName)),
      label(copyText(navLabel)) {
  // A field base overrides the caller's flags: it never advances by itself, is fixed and is not
  // marked visible.
  if (fieldBase) {
    autoAdvance = 0;
    fixed = 1;
    visible = 0;
  }
  if (at) position = *at;
  // Only the unused tail is trimmed: {7, -1, -1} leaves one link and firstLink 7, while {-1, 4}
  // keeps both entries and firstLink stays -1.
  int used = linkCount;
  while (links && used > 0 && links[used - 1] == -1) --used;
  if (links && used > 0) firstLink = links[0];
  if (!fieldBase && label) {
    // A label too long for the sound's name gets no sound rather than a
    // name cut short.
    char sound[kReachSoundNameChars];
    int n = std::snprintf(sound, sizeof sound, "nav%s", label);
    // n leaves out the terminator, so with the "nav" prefix a label may have up to 60 characters.
    if (n > 0 && n < static_cast<int>(sizeof sound)) reachSound = MissionServices().FindSound(sound);
  }
}

CQNavPoint::~CQNavPoint() {
  std::free(name);
  std::free(label);
}

void CQNavPoint::MarkReached(bool on) {
  // The old flag is tested before it is overwritten, so the calls CheckReached repeats while the
  // vehicle stays in reach are silent. Setting the flag to false lets the sound play again later.
  if (on && !reached && reachSound) MissionServices().PlaySound(reachSound, 1.0f);
  reached = on;
}

// ---- CQWaynet ----

CQWaynet::CQWaynet(const char* netName, int32_t netId) : id(netId), name(copyText(netName)) {}

CQWaynet::~CQWaynet() {
  // Deletes only the owned nav points. Those added with own false are also in elements but belong
  // to another waynet.
  for (CQNavPoint* n : owned_) delete n;
  std::free(name);
  if (holdsHudImages_) WaynetHudImagesRelease();
}

// Answers null for an index out of range, which CurrentNav, PlaceMarker and GetNavPosition rely on
// for an empty waynet.
CQNavPoint* CQWaynet::GetNav(int index) const {
  return index >= 0 && index < Count() ? elements[static_cast<size_t>(index)] : nullptr;
}

// The -1 for an unknown or null nav point passes through SelectNavPoint into SelectNav, where it
// switches the marker off.
int CQWaynet::IndexOf(const CQNavPoint* nav) const {
  for (int i = 0; i < Count(); ++i)
    if (elements[static_cast<size_t>(i)] == nav) return i;
  return -1;
}

CQNavPoint* CQWaynet::FindNavByName(const char* wanted) const {
  if (!wanted) return nullptr;
  for (CQNavPoint* n : elements)
    if (n->label && strcasecmp(n->label, wanted) == 0) return n;
  return nullptr;
}

bool CQWaynet::Resolve() {
  // The node is searched for only while none is held, and joins the world only if it has no
  // parent, so a second call does not attach it again. A missing marker is no failure: nav 0 is
  // still selected.
  if (!marker) {
    marker = gwListFindByName(kNodeListAll, "waypoint");
    if (marker && marker->parentCount == 0)
      if (gwNode* world = MissionGetWorld()) gwWorldAddChild(world, marker);
  }
  SelectNav(0);
  return true;
}

bool CQWaynet::SelectNav(int index) {
  if (index >= 0 && index < Count()) {
    current = index;
    PlaceMarker();
    return true;
  }
  // An invalid index hides the marker but leaves current as it was, so ReselectCurrent can bring
  // the marker back.
  if (marker) gwNodeSetActive(marker, 0);
  return false;
}

QVec3 CQWaynet::GetNavPosition(int index) const {
  CQNavPoint* n = GetNav(index);
  return n ? n->position : QVec3{0, 0, 0};
}

void CQWaynet::PlaceMarker() {
  CQNavPoint* n = CurrentNav();
  if (!marker || !n) return;
  gwNodeSetActive(marker, 1);
  gwObject3DTranslate(marker, n->position.x, n->position.y, n->position.z);
}

// Steps by +1 or -1 (wrapping) to a nav point that is not hidden, or back
// to the start when every other one is hidden.
void CQWaynet::Step(int direction) {
  int n = Count();
  if (n == 0) return;
  // A current index outside the list starts the walk from 0 instead.
  int start = current >= 0 && current < n ? current : 0;
  int i = start;
  do {
    // Adding n first keeps the left side from going negative: with 5 nav points, stepping back
    // from 0 gives (0 + 5 - 1) % 5 = 4.
    i = (i + n + direction) % n;
  } while (i != start && elements[static_cast<size_t>(i)]->hidden);
  current = i;
  PlaceMarker();
}

void CQWaynet::NextNav() { Step(1); }
void CQWaynet::PreviousNav() { Step(-1); }

// position must not be null. When every nav point is hidden the selection and the marker stay
// unchanged.
void CQWaynet::SelectNearest(const QVec3* position) {
  int best = -1;
  float bestDistance = 0.0f;
  for (int i = 0; i < Count(); ++i) {
    CQNavPoint* n = elements[static_cast<size_t>(i)];
    if (n->hidden) continue;
    float d = distanceSquared(n->position, *position);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  if (best >= 0) SelectNav(best);
}

bool CQWaynet::CheckReached(CQVehicle* vehicle) {
  constexpr float kReachSquared = kNavReachDistance * kNavReachDistance;
  QVec3 at;
  CQNavPoint* cur = CurrentNav();
  // Without a vehicle position nothing is marked, and the flag from earlier calls is the answer.
  if (!MissionServices().VehiclePosition(vehicle, &at)) return cur && cur->reached;
  // The current nav point is left to the code below, which also handles its auto-advance.
  for (CQNavPoint* n : objectiveNavs)
    if (n != cur && distanceSquared(n->position, at) < kReachSquared) n->MarkReached(true);
  if (!cur) return false;
  // The limit itself is outside: at exactly 25 units 625 >= 625 holds. The stored flag is
  // returned, so a nav point reached earlier still counts after the vehicle has left.
  if (distanceSquared(cur->position, at) >= kReachSquared) return cur->reached;
  cur->MarkReached(true);
  // NextNav changes the current index but not cur, so the result is still that of the nav point
  // just reached.
  if (cur->autoAdvance) NextNav();
  return cur->reached;
}

void CQWaynet::SetObjectiveNav(CQNavPoint* nav, bool on) {
  // Removing first keeps each nav point in the list at most once; switching one on again moves it
  // to the end.
  objectiveNavs.erase(std::remove(objectiveNavs.begin(), objectiveNavs.end(), nav), objectiveNavs.end());
  if (on && nav) objectiveNavs.push_back(nav);
}

void CQWaynet::AddNav(CQNavPoint* nav, bool own) {
  if (!nav) return;
  elements.push_back(nav);
  if (own) owned_.push_back(nav);
}

// Acts only on the last element, undoing the latest AddNav; a borrowed nav point is dropped
// without being deleted. current is not adjusted, so another nav point should be selected first,
// as WaynetRelease does.
void CQWaynet::RemoveLastNav(CQNavPoint* nav) {
  if (elements.empty() || elements.back() != nav) return;
  elements.pop_back();
  auto o = std::find(owned_.begin(), owned_.end(), nav);
  if (o != owned_.end()) {
    owned_.erase(o);
    delete nav;
  }
}

void CQWaynet::DrawCurrentNav(bool show) {
  // Hidden first, so each early return below leaves no arrow from the previous frame.
  gArrow.shown = 0;
  CQNavPoint* n = CurrentNav();
  if (!show || !n) return;
  CQMissionServices& s = MissionServices();
  QVec3 screen{0, 0, 0};
  uint32_t off = s.ProjectPoint(&n->position, &screen);
  // One side is chosen when several bits are set, the lowest bit winning: 5 (bits 1 and 4) gives
  // side 0, the left edge.
  int side = (off & 1) ? 0 : (off & 2) ? 1 : (off & 4) ? 2 : (off & 8) ? 3 : -1;
  if (side < 0) return;
  int image = side + (n->fieldBase ? 4 : 0);
  QImage* img = gImages.arrows[image];
  int aw = img ? img->width : 0, ah = img ? img->height : 0;
  int w = 0, h = 0;
  s.DisplaySize(&w, &h);
  // The inner max keeps the upper limit from going negative when the image is larger than the
  // display. With height 480 and a 32-pixel arrow, y 470 becomes 448.
  auto clamp = [](int v, int high) { return std::max(0, std::min(v, std::max(0, high))); };
  gArrow.image = image;
  if (side < 2) {
    gArrow.x = side == 0 ? 0 : w - aw;
    gArrow.y = clamp(static_cast<int>(screen.y), h - ah);
  } else {
    gArrow.y = side == 2 ? 0 : h - ah;
    gArrow.x = clamp(static_cast<int>(screen.x), w - aw);
  }
  gArrow.shown = 1;
}

// ---- CQMcbWaynet ----

void CQMcbWaynet::NextNav() {
  CQWaynet::NextNav();
  // Counts each arrival back at the nav point where choosing began, for instance after a full
  // round.
  if (remembered && CurrentNav() == remembered) ++visits;
}

void CQMcbWaynet::PreviousNav() {
  CQWaynet::PreviousNav();
  if (remembered && CurrentNav() == remembered) ++visits;
}

void CQMcbWaynet::SelectNearest(const QVec3* position) {
  CQWaynet::SelectNearest(position);
  // The base call may leave the selection unchanged, so the remembered nav point is read back from
  // the waynet afterwards.
  remembered = CurrentNav();
  visits = 0;
}

// ---- module functions ----

CQWaynet* WaynetCreate(const char* name) {
  if (!name) return nullptr;
  int base = AiWaynetIdBase();
  int id = AiNetworkFreeId(base, base + kWaynetIds, base);
  // An id outside the range counts as none being free.
  if (id < base || id >= base + kWaynetIds) return nullptr;
  auto* w = new CQWaynet(name, id);
  if (!AiNetBuildWaynet(w, name, id)) {
    // The image flag is still false here, so the destructor does not lower a count this waynet
    // never raised.
    delete w;
    return nullptr;
  }
  WaynetHudImagesAcquire();
  w->holdsHudImages_ = true;
  w->PlaceMarker();
  return w;
}

CQMcbWaynet* McbWaynetCreate(int32_t id, const char* name) {
  if (!name) return nullptr;
  return new CQMcbWaynet(name, id);
}

void McbWaynetDelete(CQMcbWaynet* waynet) { delete waynet; }

void McbWaynetLoadHudIcons(CQMcbWaynet* waynet) {
  // Once per waynet: the images are counted by their holders.
  if (!waynet || waynet->holdsHudImages_) return;
  WaynetHudImagesAcquire();
  waynet->holdsHudImages_ = true;
}

// Resets the waynet without deleting it. A field-base waynet still in use by the mission gives the
// place back to the other one; otherwise the other waynet returns to its earlier nav point and
// loses the borrowed one.
void WaynetRelease(CQWaynet* waynet) {
  if (!waynet) return;
  CQMcbWaynet* m = waynet->AsFieldBase();
  if (m) {
    CQMissionServices& s = MissionServices();
    if (s.Waynet() == m) {
      s.SetWaynet(m->other);
    } else if (m->other) {
      // The earlier nav point is selected before the borrowed one is removed, so the current index
      // does not end up past the end of the list.
      m->other->SelectNavPoint(m->otherNav);
      if (m->chosen) m->other->RemoveLastNav(m->chosen);
    }
  }
  waynet->SelectNav(-1);
  if (m) {
    m->remembered = nullptr;
    m->visits = 0;
    m->chosen = nullptr;
    m->otherNav = nullptr;
    m->other = nullptr;
    m->state = 0;
  }
}

// The first command, in mode 1, swaps this waynet in and selects the base nearest the vehicle. The
// second deploys and lends the chosen nav point to the other waynet. Later ones only ask for the
// next step, until WaynetRelease sets the state back to 0.
void WaynetOnCommand(CQWaynet* waynet, CQVehicle* vehicle) {
  CQMcbWaynet* m = waynet ? waynet->AsFieldBase() : nullptr;
  CQMissionServices& s = MissionServices();
  if (!m || s.MfbCountAvailable() <= 0) return;
  switch (m->state) {
    case 0:
      if (s.MfbMode() == 1) {
        m->state = 1;
        m->other = s.Waynet();
        // Saved before the swap, because WaynetRelease needs it to restore the selection.
        m->otherNav = m->other ? m->other->CurrentNav() : nullptr;
        s.SetWaynet(m);
        QVec3 at;
        if (s.VehiclePosition(vehicle, &at)) m->SelectNearest(&at);
        s.MfbPlayCue(0);
      } else {
        s.MfbPlayCue(1);
      }
      break;
    case 1:
      m->state = 2;
      s.MfbDeploy(vehicle);
      // Tested again after the deployment: the choice is handed over only if this waynet is still
      // the mission's.
      if (s.Waynet() == m) {
        m->chosen = m->CurrentNav();
        if (m->other && m->chosen) {
          // Added as not owned, since this waynet still deletes it. It must stay the last element
          // for RemoveLastNav to take it out again.
          m->other->AddNav(m->chosen, false);
          m->other->SelectNavPoint(m->chosen);
        }
        s.SetWaynet(m->other);
      }
      break;
    default:
      s.MfbNextStep();
      break;
  }
}

bool WaynetObjectiveCheck(CQWaynet* waynet, CQTargetable* object) {
  CQMissionServices& s = MissionServices();
  return waynet && s.MfbCountAvailable() > 0 && object && s.MfbAccepts(object->AsVehicle());
}

const QNavArrow& NavArrow() { return gArrow; }

void NavArrowDraw() {
  if (!gArrow.shown || !gImages.arrow) return;
  QImage* img = gImages.arrows[gArrow.image];
  if (!img) return;
  gImages.arrow->SetImage(img);
  gImages.arrow->SetPosition(gArrow.x, gArrow.y);
  gImages.arrow->Draw();
}

void WaynetHudImagesAcquire() {
  if (gImages.holders++ > 0) return;
  qImgAddSearchPath("..\\data\\common\\images\\hud");
  for (int i = 0; i < 2; ++i) gImages.icons[i] = qImgAcquire(kIconNames[i]);
  for (int i = 0; i < kNavArrowImages; ++i) gImages.arrows[i] = qImgAcquire(kArrowNames[i]);
  gImages.arrow = new CQTwoDBitmap(false);
}

void WaynetHudImagesRelease() {
  // A release without a holder is ignored, so the count cannot go negative and spoil the next
  // acquire.
  if (gImages.holders <= 0) return;
  if (--gImages.holders == 0) freeHudImages();
}

int WaynetHudImageHolders() { return gImages.holders; }

QImage* WaynetArrowImage(int index) {
  return index >= 0 && index < kNavArrowImages ? gImages.arrows[index] : nullptr;
}

bool WaynetHudImagesUnload() {
  if (gImages.holders > 0) {
    std::fprintf(stderr, "waynet: %d waynet(s) still hold the HUD images at unload; they are kept until released\n",
                 gImages.holders);
    return false;
  }
  freeHudImages();
  return true;
}
