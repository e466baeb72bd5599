// Keyboard, mouse and joystick input.
#pragma once

struct PlatWindow;

int qInInit(PlatWindow* window, void* instance);
int qInShutdown();
int qInMouseShutdown();
void qInResume();
void qInSuspend();

// ---- what the 2D dialogs read (until the input module lands) ----------------

#include <cstdint>

// The mouse record the poll fills; button states 0 up, 1 pressed in this
// poll, 2 held, 4 released in this poll.
struct QInMouseState {
  int32_t x, y, z;
  float nx, ny, nz;
  int32_t dx, dy, dz;
  float ndx, ndy, ndz;
  int32_t left, right, middle;
};

QInMouseState* qInGetMouseState();
// The result of the latest poll; copies the record when destination is not null.
int qInCopyMouseState(QInMouseState* destination);
void qInPoll(int dispatch);
void qInFlush();
