// The video layer.
#pragma once

int qVidInitGlobals();
int qVidFreeWorkBuffer();
int qVidUpdateWindowRect();
void qVidRestoreIconic();
void qVidClose();
