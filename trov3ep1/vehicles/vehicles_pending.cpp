#include "Vehicle.h"

