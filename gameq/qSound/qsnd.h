// Sound output and CD audio.
#pragma once

struct PlatWindow;

int qSndInit(PlatWindow* window);
int qSndClose();
void qSndCdOnNotify(int flags, int device);
int qSndCdStop();
