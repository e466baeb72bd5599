// Archive files (.qbd) and the utility module's start and end.
#pragma once

int qUtlInit();
int qUtlShutdown();
