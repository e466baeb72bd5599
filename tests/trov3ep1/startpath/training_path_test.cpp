// Training lesson 1 started from the main menu's TRAINING button and played
// to its end, with the game run whole in the test's process: the pilot typed
// in, the briefing's LAUNCH, the lesson's start animation, its three steps
// each done with its key (every step won hands over to the next without
// ending the mission), command 121 after the last, the TR Dummy State, which
// marks the lesson completed in the pilot file, the training's pilot screen
// again, and back at the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Objectives.h"
#include "Pilot.h"
#include "TrainingGame.h"
#include "game_support.h"
#include "qeff.h"

namespace {

using TrainingPath = gametest::GameRunTest;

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
  auto onMark = [&](const std::string& mark) {
    marks.push_back(mark + ": " + currentStateName());
    if (mark.rfind("shot ", 0) == 0) keepPicture(mark.substr(5));
    if (mark == "briefing") {
      if (!gUnload.LoadSucceeded()) marks.back() += " (not loaded)";
      steps.push_back(currentStep());
      for (int lesson = 1; lesson <= kTrainingLessons; ++lesson) {
        const std::string name = "start_training_m" + std::to_string(lesson);
        const QAnimDef* d = qEffAnimFindByName(name.c_str());
        if (d && d->state == kQAnimRunning) startedLesson += name;
      }
    } else if (mark == "step") {
      steps.push_back(currentStep());
    } else if (mark == "shot training_won") {
      if (!gUnload.Ending() && !gUnload.ObjectivesClosed()) marks.back() += " (objectives open)";
    }
  };
  std::string log;
  const trovtest::MenuRunResult r =
      play(trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/scripts/training_path.txt"), onMark, 22000, &log);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.ended) << "the quit question ends the game\n" << log;
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> expectedMarks = {
      "shot training_pilot: Pilot State", "briefing: Load State",         "shot training_start: Core State",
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

}  // namespace
