// Placeholder until the pilots are built: there is no pilot to delete.
#include "Pilot.h"

void PilotDelete(const char*) {}
