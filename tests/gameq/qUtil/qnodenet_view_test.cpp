// The node-network view: marker sizes and hiding, one link record per pair,
// link clipping, pointer hover, press, release and selection, and a picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../qTwoD/twod_support.h"
#include "golden.h"
#include "plat_test.h"
#include "qnodenet_view.h"

namespace {

struct Element : CQNodeElement {
  explicit Element(QVec3 p) : p(p) {}
  const QVec3* Position() override { return &p; }
  QVec3 p;
};

class Net : public CQNodeNetwork {
 public:
  explicit Net(std::vector<QVec3> points) : CQNodeNetwork(CQNodeNetwork::FindFreeId(7000, 7100, 7000)) {
    for (const QVec3& p : points) {
      owned.push_back(std::make_unique<Element>(p));
      elements.push_back(owned.back().get());
    }
  }
  std::vector<std::unique_ptr<Element>> owned;
};

class Source : public CQNetViewSource {
 public:
  explicit Source(std::vector<std::vector<int32_t>> links) : links(std::move(links)) {}
  int32_t index(CQNodeElement* e) const { return net ? net->IndexOfElement(e) : -1; }
  int32_t LinkCount(CQNodeElement* e) override { return static_cast<int32_t>(links[index(e)].size()); }
  int32_t LinkedIndex(CQNodeElement* e, int32_t k) override { return links[index(e)][k]; }
  bool IsFree(CQNodeElement* e) override { return fixed != index(e); }
  const char* LinkLabel(CQNodeElement* from, CQNodeElement*) override { return index(from) == labelled ? "door" : ""; }
  std::vector<std::vector<int32_t>> links;
  Net* net = nullptr;
  int32_t fixed = -1, labelled = -1;
};

// A 320 x 240 view: x and y scale 160 and 120 about the centre, near 1, far 1000.
class NetView : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    qProjSetViewport(0, 0, 160, 120, 1, 1, 1, 1000);
    const QVec3 lo{0, 0, 1}, hi{319, 239, 1000};
    qTwoDSetClipBox(&lo, &hi);
  }
  std::unique_ptr<CQNodeNetworkView> view(Net& net, Source& src) {
    src.net = &net;
    auto v = std::make_unique<CQNodeNetworkView>(&net, nullptr, &src);
    v->SetViewport(QVidRect{0, 0, 319, 239});
    return v;
  }
  // A camera-space point that lands on screen pixel (sx, sy) at depth z.
  static QVec3 at(float sx, float sy, float z) { return QVec3{(sx - 160) * z / 160, (sy - 120) * z / 120, z}; }
};

TEST_F(NetView, MarkerSizesAndHiding) {
  struct Case {
    QVec3 p;
    int radius;  // -1: hidden
  } cases[] = {
      {at(160, 120, 500), 6},   // far: at least 8, times 0.75
      {at(160, 120, 2), 22},    // near: at most 240 x 0.125, times 0.75
      {at(6, 120, 500), 6},     // its square just fits
      {at(5, 120, 500), -1},    // its square crosses the left edge
      {at(160, 234, 500), -1},  // and the bottom
      {QVec3{0, 0, -5}, -1},    // behind the camera
  };
  for (const Case& c : cases) {
    Net net({c.p});
    Source src(std::vector<std::vector<int32_t>>(1));
    auto v = view(net, src);
    v->Update(0.0f, nullptr);
    const CQNetViewElement& r = *v->elementRecords[0];
    if (c.radius < 0) {
      EXPECT_TRUE(r.marker.IsHidden()) << c.p.x;
    } else {
      EXPECT_FALSE(r.marker.IsHidden());
      EXPECT_EQ(static_cast<int>(r.clampedSize * 0.75f), c.radius);
    }
  }
}

TEST_F(NetView, OneLinkRecordPerPair) {
  struct Case {
    std::vector<std::vector<int32_t>> links;
    std::vector<int32_t> kinds;
  } cases[] = {
      {{{1}, {0}}, {3}},          // both ways: one record, kind 3
      {{{1}, {}}, {1}},           // one way
      {{{}, {0}}, {1}},           // one way from the higher index
      {{{1, 1}, {}}, {1, 1}},     // a repeated link repeats
      {{{-1, 5}, {}}, {}},        // nothing valid
  };
  for (const Case& c : cases) {
    Net net({at(100, 100, 50), at(200, 100, 50)});
    Source src(c.links);
    auto v = view(net, src);
    std::vector<int32_t> kinds;
    for (auto& l : v->linkRecords) kinds.push_back(l->kind);
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST_F(NetView, LinksAreClippedAndTinyOnesHidden) {
  struct Case {
    const char* what;
    QVec3 a, b;
    bool visible;
  } cases[] = {
      {"on screen", at(100, 100, 50), at(200, 100, 50), true},
      {"both behind", QVec3{0, 0, -5}, QVec3{1, 0, -6}, false},
      {"one behind", at(100, 100, 50), QVec3{0, 0, -5}, true},
      {"one pixel", at(100, 100, 50), at(101, 100, 50), false},
      {"two pixels", at(100, 100, 50), at(102, 100, 50), true},
      {"off screen to the side", at(100, 100, 50), at(900, 100, 50), true},
      {"wholly off screen", at(-300, 100, 50), at(-200, 100, 50), false},
  };
  for (const Case& c : cases) {
    Net net({c.a, c.b});
    Source src({{1}, {}});
    auto v = view(net, src);
    v->Update(0.0f, nullptr);
    EXPECT_EQ(v->linkRecords[0]->visible, c.visible ? 1 : 0) << c.what;
  }
  // A link to an element that is not free is not drawn.
  Net net({at(100, 100, 50), at(200, 100, 50)});
  Source src({{1}, {}});
  src.fixed = 1;
  auto v = view(net, src);
  v->Update(0.0f, nullptr);
  EXPECT_EQ(v->linkRecords[0]->visible, 0);
}

TEST_F(NetView, PointerHoverPressAndSelection) {
  ASSERT_EQ(qInInit(nullptr, nullptr), 0);
  Net net({at(100, 100, 50), at(200, 100, 50)});
  Source src({{1}, {0}});
  auto v = view(net, src);
  const QVec3 cursorWorld = at(160, 200, 50);
  auto frame = [&](int x, int y, int left) {
    twodtest::mouseScript().clear();
    twodtest::queueMouse({twodtest::mouseAt(x, y, left)});
    v->Update(0.0f, &cursorWorld);
  };
  CQNetViewMarker& m0 = v->elementRecords[0]->marker;
  frame(100, 100, 0);
  EXPECT_EQ(m0.colour, qNetViewGreen());
  EXPECT_EQ(v->hovered, std::vector<int32_t>{0});
  frame(100, 100, kQTwoDButtonPressed);
  EXPECT_EQ(m0.colour, qNetViewYellow());
  EXPECT_EQ(v->pressed, std::vector<int32_t>{0});
  EXPECT_EQ(v->cursorLinks.size(), 1u);
  frame(100, 100, kQTwoDButtonReleased);  // no Shift: let go
  EXPECT_EQ(m0.colour, qNetViewRed());
  EXPECT_TRUE(v->pressed.empty());
  EXPECT_TRUE(v->cursorLinks.empty());
  frame(10, 10, 0);
  EXPECT_TRUE(v->hovered.empty());
  EXPECT_EQ(m0.colour, qNetViewYellow());  // the click kept it selected

  // With Shift held, a click on the marker clicked last keeps its press; on
  // another marker it lets go; a button on the cursor copies the presses.
  platTestInjectKey(42, true);
  qInPoll(0);
  frame(200, 100, kQTwoDButtonPressed);
  frame(200, 100, kQTwoDButtonReleased);
  EXPECT_TRUE(v->pressed.empty());
  frame(200, 100, kQTwoDButtonPressed);
  frame(200, 100, kQTwoDButtonReleased);
  EXPECT_EQ(v->pressed, std::vector<int32_t>{1});
  platTestInjectKey(42, false);
  qInPoll(0);
  qInPoll(0);
  frame(160, 200, kQTwoDButtonPressed);
  frame(160, 200, kQTwoDButtonReleased);
  EXPECT_EQ(v->selection, std::vector<int32_t>{1});

  // Highlight presses as the pointer would.
  EXPECT_TRUE(v->Highlight(net.owned[0].get()));
  EXPECT_EQ(v->pressed, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(m0.colour, qNetViewYellow());
  Element stranger(QVec3{0, 0, 10});
  EXPECT_FALSE(v->Highlight(&stranger));
  v.reset();
  qInShutdown();
}

TEST_F(NetView, PictureOfAFixtureNet) {
  // Near, far, a two-way pair, a labelled one-way link and an element behind.
  Net net({at(60, 60, 3), at(250, 60, 300), at(80, 180, 40), at(200, 200, 40), QVec3{0, 0, -10}});
  Source src({{1}, {0}, {3}, {}, {2}});
  src.labelled = 2;
  auto v = view(net, src);
  clearBack();
  qTwoDBeginDraw();
  v->Update(0.0f, nullptr);
  qTwoDEndDraw();
  std::vector<uint16_t> px(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) px[static_cast<size_t>(y) * 320 + x] = back(x, y);
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/gameq/qUtil/golden/netview.trg", px, 320,
                                    240),
            0);
}

}  // namespace
