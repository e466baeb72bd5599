// The animation and effects module.
#pragma once

int qEffInit();
int qEffShutdown();
