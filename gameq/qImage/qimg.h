// Images, textures and fonts.
#pragma once

int qImgInit(const char* fontFile, int textureMemory);
int qImgShutdown();
