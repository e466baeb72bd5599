// The linter's checks of the training ground's lessons: their start
// animations and the objectives file of the one mission they share. Each
// answers the problems it finds as texts, which the linter reports against
// the file.
#pragma once

#include <string>
#include <vector>

#include "qeff_anim_file.h"
#include "qrdr.h"

namespace lessonchecks {

constexpr int kLessons = 4;

// The start animations start_training_m1 .. m4 of the ground's animation
// file: every lesson has its own, and no two are alike (same sounds, same
// effects, same events): the mission is the same for every lesson, so the
// start is all that tells them apart.
std::vector<std::string> startAnimationProblems(const QAnimFileImage& image);

// The training mission's objectives file, read under the key "default":
// some lesson objectives come from "default", "default_set" or "default1",
// and no key is there that the game never reads (the sets when "default"
// gives objectives, the numbered sets when "default_set" gives any).
std::vector<std::string> objectiveProblems(QRdrNode* tree);

}  // namespace lessonchecks
