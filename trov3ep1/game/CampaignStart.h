// The walkers a new campaign's lance starts with. The game adds them to the
// starting inventory on their first configuration; the definition maker
// gives those configurations jump jets (missions 2 and 5 ask for them) and
// the data linter checks that they carry them. No includes: the tools read
// it without the game's code.
#pragma once

// By chassis, in the order the inventory takes them.
constexpr int kCampaignStartingChassis[] = {7, 17, 16};
// Their definition files' stems, in the same order (a test holds them to
// the catalogue's names).
constexpr const char* kCampaignStartingWalkers[] = {"lanterjack", "zirrik", "pellquill"};
static_assert(sizeof kCampaignStartingChassis / sizeof kCampaignStartingChassis[0] ==
              sizeof kCampaignStartingWalkers / sizeof kCampaignStartingWalkers[0]);
