// Training lesson 1 started from the main menu's TRAINING button and played
// to its end, with the game run whole in the test's process: the pilot typed
// in, the briefing's LAUNCH, the lesson's start animation, its three steps
// each done with its key (every step won hands over to the next without
// ending the mission), command 121 after the last, the TR Dummy State, which
// marks the lesson completed in the pilot file, the training's pilot screen
// again, and back at the menu. Then each lesson's start for a pilot
// prepared for it, on either renderer: its own markers on the lane.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Objectives.h"
#include "Pilot.h"
#include "TrainingGame.h"
#include "game_support.h"
#include "qeff.h"

namespace {

using TrainingPath = gametest::GameRunTest;

// The lessons whose own start animation runs now.
std::string startedLessons() {
  std::string started;
  for (int lesson = 1; lesson <= kTrainingLessons; ++lesson) {
    const std::string name = "start_training_m" + std::to_string(lesson);
    const QAnimDef* d = qEffAnimFindByName(name.c_str());
    if (d && d->state == kQAnimRunning) started += name;
  }
  return started;
}

// The lesson's steps as the mission holds them now: the current primary
// group's text, or what stands instead.
std::string currentStep() {
  if (!gUnload.Loaded()) return "(no mission)";
  if (!gUnload.primary) return "(no objectives)";
  const char* text = gUnload.primary->text;
  return text ? text : "(no text)";
}

// The training record as the pilot's file holds it now.
std::string savedLessons(const char* name) {
  CQPilot saved(name);
  const bool read = saved.OpenFile() && saved.ReadBody();
  saved.CloseFile();
  saved.dirty = 0;
  if (!read || !saved.training) return "(not read)";
  std::string out = "lesson " + std::to_string(saved.training->lesson) + " completed";
  for (uint8_t flag : saved.training->completed) out += " " + std::to_string(flag);
  return out;
}

TEST_F(TrainingPath, LessonOneFromTheMainMenuToTheTrDummyState) {
  std::vector<std::string> marks;
  std::vector<std::string> steps;
  std::string startedLesson;
  const auto onMark = noteMarks(&marks, [&](const std::string& mark) {
    if (mark == "briefing") {
      steps.push_back(currentStep());
      startedLesson = startedLessons();
    } else if (mark == "step") {
      steps.push_back(currentStep());
    } else if (mark == "shot training_won") {
      if (!gUnload.Ending() && !gUnload.ObjectivesClosed()) marks.back() += " (objectives open)";
    }
  });
  std::string log;
  const trovtest::MenuRunResult r =
      play(trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/scripts/training_path.txt"), onMark, 22000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << "the quit question ends the game\n" << log;
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> expectedMarks = {
      "shot training_pilot: Pilot State", "briefing: Load State",         "shot training_briefing: Load State",
      "shot training_start: Core State",
      "step: Core State",                 "step: Core State",             "shot training_won: Core State",
      "shot training_again: Pilot State", "menu: Main State"};
  EXPECT_EQ(marks, expectedMarks);
  EXPECT_EQ(startedLesson, "start_training_m1") << "lesson 1's own start, and only it";
  const std::vector<std::string> expectedSteps = {"Walking", "Crouching", "Reverse"};
  EXPECT_EQ(steps, expectedSteps);
  EXPECT_EQ(savedLessons("tam"), "lesson 1 completed 1 0 0 0");
  // Back at the menu, the training's pilot screen is asked for again.
  const std::vector<std::string> expected = {"Intro State",    "Main State",  "Training State", "Pilot State",
                                             "Load State",     "Core State",  "TR Dummy State", "Main State",
                                             "Training State", "Pilot State", "Exit State"};
  EXPECT_EQ(trovtest::loggedStates(log), expected) << log;
  expectGoldens();
}

// A lesson's start on one of the renderers.
struct LessonStart {
  int lesson;
  bool device;
};

std::string startPicture(const LessonStart& p) {
  if (!p.device && p.lesson == 1) return "training_start";  // the whole lesson's own picture
  return std::string(p.device ? "device_" : "") + "training_start_m" + std::to_string(p.lesson);
}

// The pixels of a golden picture of this folder; empty when it cannot be read.
std::vector<uint16_t> goldenPixels(const std::string& name, int* width, int* height) {
  std::ifstream in(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/startpath/golden/" + name + ".trg",
                   std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 8 || bytes.compare(0, 4, "TRG1") != 0) return {};
  auto at = [&](size_t i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  };
  *width = at(4);
  *height = at(6);
  const size_t count = static_cast<size_t>(*width) * static_cast<size_t>(*height);
  if (bytes.size() != 8 + 2 * count) return {};
  std::vector<uint16_t> pixels(count);
  for (size_t i = 0; i < count; ++i) pixels[i] = at(8 + 2 * i);
  return pixels;
}

class TrainingStart : public gametest::GameRunTest, public ::testing::WithParamInterface<LessonStart> {
 protected:
  // The hardware bits choose the reference 3D device.
  const char* installOptions() const override {
    return GetParam().device ? "0x00000007" : GameRunTest::installOptions();
  }
};

TEST_P(TrainingStart, EachLessonRaisesItsOwnMarkersOnTheLane) {
  const LessonStart p = GetParam();
  std::vector<std::string> marks;
  std::string started;
  const auto onMark = noteMarks(&marks, [&](const std::string& mark) {
    if (mark == "prepare pilot") {
      // The pilot the training's pilot screen offers, at the lesson wanted.
      CQPilot* pilot = PilotCreate("tam");
      if (!pilot || !pilot->training) {
        marks.back() += " (not made)";
        return;
      }
      pilot->training->lesson = p.lesson;
      pilot->Save();
    } else if (mark == "briefing") {
      started = startedLessons();
    } else if (mark == "lesson started") {
      keepPicture(startPicture(p));
    }
  });
  std::string log;
  const trovtest::MenuRunResult r = play(gametest::fixtureScript("training_lesson_start.txt"), onMark, 16000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << "the quit question ends the game\n" << log;
  const std::vector<std::string> expectedMarks = {"prepare pilot: Main State", "briefing: Load State",
                                                  "lesson started: Core State", "quit: Pilot State", "menu: Main State"};
  EXPECT_EQ(marks, expectedMarks) << log;
  EXPECT_EQ(started, "start_training_m" + std::to_string(p.lesson));
  expectGoldens();
  if (p.lesson == 1) return;

  // Against lesson 1's start on the same renderer: the same ground, sky and
  // HUD, told apart only by the markers, which stand on the lane around the
  // horizon.
  int firstW = 0, firstH = 0;
  const std::vector<uint16_t> shown = pictures_.begin()->second;
  const std::vector<uint16_t> first = goldenPixels(startPicture({1, p.device}), &firstW, &firstH);
  const int w = pictureWidth_, h = pictureHeight_;
  ASSERT_EQ(first.size(), shown.size());
  ASSERT_EQ(firstW, w);
  ASSERT_EQ(firstH, h);
  const int top = h * 3 / 8, bottom = h * 5 / 8;
  int onTheLane = 0, elsewhere = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      if (shown[i] == first[i]) continue;
      ++(y >= top && y < bottom ? onTheLane : elsewhere);
    }
  EXPECT_GT(onTheLane, 200) << "the markers differ from lesson 1's";
  EXPECT_EQ(elsewhere, 0) << "nothing but the markers differs";
}

INSTANTIATE_TEST_SUITE_P(Lessons, TrainingStart,
                         ::testing::Values(LessonStart{2, false}, LessonStart{3, false}, LessonStart{4, false},
                                           LessonStart{1, true}, LessonStart{4, true}),
                         [](const ::testing::TestParamInfo<LessonStart>& i) {
                           return std::string(i.param.device ? "Device" : "Software") + "Lesson" +
                                  std::to_string(i.param.lesson);
                         });

}  // namespace
