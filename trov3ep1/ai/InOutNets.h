// What the behaviour programs ask of the entry/exit nets.
#pragma once

// Drops every via link of the fences (before programs are rebuilt).
void InOutNetsRewind();
// Attaches the via states of every registered behaviour program to the fences.
void InOutNetsBindVias();
