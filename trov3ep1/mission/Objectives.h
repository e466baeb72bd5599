// Mission objectives: the four groups (primary, secondary, final, fail) read
// from a reader node, and the alternative or successive sets of a lesson.
#pragma once

struct QRdrNode;
class CQObjectiveList;

// Builds the groups from a node; true when any group holds an objective.
bool ObjectivesRead(QRdrNode* node, char** desc, CQObjectiveList** primary, CQObjectiveList** secondary,
                    CQObjectiveList** final, CQObjectiveList** fail);
// Destroys the four groups and frees the text; nulls them.
void ObjectivesFree(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary, CQObjectiveList** final,
                    CQObjectiveList** fail);

// Sets of {text, primary, secondary, final, fail}; the sets own their groups.
class CQObjectiveSets {
 public:
  int Add(char* desc, CQObjectiveList* primary, CQObjectiveList* secondary, CQObjectiveList* final,
          CQObjectiveList* fail);
  void Clear();
  int Select(int index);
  int GetCurrent(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary, CQObjectiveList** final,
                 CQObjectiveList** fail);
  int Next(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary, CQObjectiveList** final,
           CQObjectiveList** fail);
};
