// What the behaviour programs ask of the entry/exit nets.
#pragma once

// Drops every via link of the fences (before programs are rebuilt).
void InOutNetsRewind();
// Attaches the via states of every registered behaviour program to the fences.
void InOutNetsBindVias();

struct QAnimDef;
// An entry/exit net event (57 to 60) of a hooked world animation.
void InOutNetsAnimEvent(QAnimDef* animation, int id);
