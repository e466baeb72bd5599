// The video layer.
#pragma once

int qVidInitGlobals();
int qVidFreeWorkBuffer();
int qVidUpdateWindowRect();
void qVidRestoreIconic();
void qVidClose();

// The render mode (0 software, 1 Direct3D), read directly by the engine.
extern int qVidRenderMode;
