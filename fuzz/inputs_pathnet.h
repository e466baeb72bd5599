// The vehicle path net's fuzz body.
#pragma once

#include <cstddef>
#include <cstdint>

// Path net reader tree: the first byte picks the form (even: text, odd:
// compiled), the rest is the tree. Every node read sits in its element slot,
// links only to nodes of its own net with a record for each link, the far
// pursuit range is the larger; a vehicle then follows the net for a few
// hundred frames (blocked now and then) without leaving it or stopping
// anywhere but at a node without links.
void fuzzPathNet(const uint8_t* data, size_t size);
