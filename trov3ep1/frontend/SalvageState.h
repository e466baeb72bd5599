// The salvage screen: moves items between the force's holdings and the
// salvage waiting to be taken. A pushed state; it pops with 6.
#pragma once

constexpr int kResumeFromSalvage = 6;

class CQSalvageState {
 public:
  // Pushes the salvage screen over the current state; false when it cannot.
  static bool Push();
};
