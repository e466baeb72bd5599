// The ground vehicles' fuzz body.
#pragma once

#include <cstddef>
#include <cstdint>

// Ground-vehicle dynamics keys: the first byte picks which model nodes the
// vehicle has (support and collide nodes, some of them, or no model), the
// rest is the type's dynamics list as reader text. The counts read stay
// within the point arrays, a usable type has points to stand and collide
// on, sliding never grips harder than standing and the mode is one of six.
void fuzzDynamicsBlock(const uint8_t* data, size_t size);
