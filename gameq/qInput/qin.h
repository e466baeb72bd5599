// Keyboard, mouse and joystick input.
#pragma once

struct PlatWindow;

int qInInit(PlatWindow* window, void* instance);
int qInShutdown();
int qInMouseShutdown();
void qInResume();
void qInSuspend();
