// Placeholders until the input module is built.
#include "qin.h"

// Stands in for the input module with calls that do no work and a mouse state that stays at its
// initial value unless a caller changes it.
int qInInit(PlatWindow*, void*) { return 0; }
int qInShutdown() { return 0; }
int qInMouseShutdown() { return 1; }
void qInResume() {}
void qInSuspend() {}

QInMouseState* qInGetMouseState() {
  static QInMouseState none{};
  return &none;
}
int qInCopyMouseState(QInMouseState* destination) {
  if (destination) *destination = QInMouseState{};
  return 0;
}
void qInPoll(int) {}
void qInFlush() {}
