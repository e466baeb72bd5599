// The software renderer.
#pragma once

int qRndrInit();
int qRndrShutdown();
