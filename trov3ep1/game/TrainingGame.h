// Training: four lessons in the training database, whose objectives may come
// as alternative or successive sets.
#pragma once

#include "GameType.h"
#include "Objectives.h"

constexpr int kTrainingLessons = 4;

class CQTrainingGame : public CQGameType {
 public:
  explicit CQTrainingGame(CQPilot* pilot);
  ~CQTrainingGame() override;

  const char* GetModeName() override;
  bool WriteToFile() override;
  bool ReadFromFile() override;
  int GetType() override { return 4; }
  bool ReadObjectives(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary, CQObjectiveList** final,
                      CQObjectiveList** fail) override;
  void ReleaseObjectiveSets() override { sets.Clear(); }
  int GetMissionIndex() override { return lesson; }
  int GetDatabase() override { return kDatabaseT1; }
  virtual const char* GetLessonTitle();
  virtual const char* GetLessonDescription();

  // True when another set follows; the outputs then hold it.
  bool NextObjectiveSet(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary, CQObjectiveList** final,
                        CQObjectiveList** fail);

  uint8_t completed[kTrainingLessons] = {0, 0, 0, 0};
  int32_t lesson = 1;
  CQObjectiveSets sets;

 private:
  int ClampedLesson() const;
};
