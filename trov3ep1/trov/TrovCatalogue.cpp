// The catalogue of what a Trov is made of. Every number here is part of the
// game's data (configurations and messages refer to rows by position).
#include "TrovLib.h"

// name (the stem of its definition file and models; its display name in
// lower case), display message, id, tons, weight class, tech base, definition
ChassisInfo g_trovChassis[kTrovChassisCount] = {
    {"graveholt", 3458, 0, 100.0f, 3, 2, nullptr},
    {"oldbastion", 4075, 1, 100.0f, 3, 2, nullptr},
    {"sorrelmark", 3459, 2, 70.0f, 2, 2, nullptr},
    {"harrowdane", 4076, 3, 80.0f, 3, 2, nullptr},
    {"kestrune", 3460, 4, 50.0f, 1, 1, nullptr},
    {"tallowick", 3461, 5, 55.0f, 1, 2, nullptr},
    {"vashkarr", 3462, 6, 65.0f, 2, 1, nullptr},
    {"lanterjack", 4077, 7, 50.0f, 1, 2, nullptr},
    {"brenmoor", 3463, 8, 60.0f, 2, 2, nullptr},
    {"shrikeveil", 4078, 9, 40.0f, 1, 1, nullptr},
    {"ulmaroth", 3464, 10, 100.0f, 3, 1, nullptr},
    {"skitterling", 3465, 11, 10.0f, 0, 1, nullptr},
    {"fenwhistle", 3466, 12, 30.0f, 0, 2, nullptr},
    {"droskvar", 3467, 13, 75.0f, 2, 1, nullptr},
    {"karnovek", 4079, 14, 85.0f, 3, 1, nullptr},
    {"halvergrim", 3468, 15, 75.0f, 2, 2, nullptr},
    {"pellquill", 3469, 16, 35.0f, 0, 2, nullptr},
    {"zirrik", 3470, 17, 35.0f, 0, 1, nullptr},
    {"ostrelline", 4080, 18, 55.0f, 1, 1, nullptr},
    {"maudrake", 3471, 19, 45.0f, 1, 1, nullptr},
    {"corrowan", 3472, 20, 40.0f, 1, 2, nullptr},
    {"thornmantle", 3473, 21, 90.0f, 3, 2, nullptr},
    {"ysgarth", 3474, 22, 90.0f, 3, 1, nullptr},
    {"quorvane", 3475, 23, 70.0f, 2, 1, nullptr},
    {"belsarrow", 3476, 24, 60.0f, 2, 1, nullptr},
};

// name, display message, sound, index, tech mask, uses ammunition
const WeaponInfo g_trovWeapons[kTrovWeaponCount] = {
    {"AC2", 727, 1, 0, 2, 1},
    {"AC5", 728, 1, 1, 2, 1},
    {"AC10", 729, 1, 2, 2, 1},
    {"AC20", 730, 1, 3, 2, 1},
    {"ERLaser_Small", 731, 2, 4, 3, 0},
    {"ERLaser_Medium", 732, 2, 5, 3, 0},
    {"ERLaser_Micro", 4089, 2, 6, 1, 0},
    {"ERLaser_Large", 733, 2, 7, 3, 0},
    {"PPC", 765, 10, 8, 2, 0},
    {"ERPPC", 734, 3, 9, 3, 0},
    {"Flamer", 735, 5, 10, 3, 0},
    {"GaussRifle", 736, 4, 11, 3, 1},
    {"GaussRifleLt", 4064, 4, 12, 2, 1},
    {"HeavyLaser_Small", 4065, 6, 13, 1, 0},
    {"HeavyLaser_Medium", 4066, 6, 14, 1, 0},
    {"HeavyLaser_Large", 4067, 6, 15, 1, 0},
    {"Laser_Small", 737, 6, 16, 2, 0},
    {"Laser_Medium", 738, 6, 17, 2, 0},
    {"Laser_Large", 739, 6, 18, 2, 0},
    {"LB2XAC", 740, 0, 19, 3, 1},
    {"LB5XAC", 741, 0, 20, 3, 1},
    {"LB10XAC", 230, 0, 21, 3, 1},
    {"LB20XAC", 743, 0, 22, 3, 1},
    {"LRM5", 744, 7, 23, 3, 1},
    {"LRM10", 745, 7, 24, 3, 1},
    {"LRM15", 746, 7, 25, 3, 1},
    {"LRM20", 747, 7, 26, 3, 1},
    {"MRM10", 4068, 7, 27, 2, 1},
    {"MRM20", 4069, 7, 28, 2, 1},
    {"MRM30", 4070, 7, 29, 2, 1},
    {"MRM40", 4071, 7, 30, 2, 1},
    {"MGUN", 748, 8, 31, 3, 1},
    {"MGUNH", 4090, 8, 32, 1, 1},
    {"MGUNLT", 4091, 8, 33, 1, 1},
    {"NARC", 749, 9, 34, 3, 1},
    {"PulseLaser_Small", 751, 11, 35, 3, 0},
    {"PulseLaser_Medium", 752, 11, 36, 3, 0},
    {"PulseLaser_Large", 753, 11, 37, 3, 0},
    {"SRM2", 754, 12, 38, 3, 1},
    {"SRM4", 755, 12, 39, 3, 1},
    {"SRM6", 756, 12, 40, 3, 1},
    {"StreakSRM2", 757, 13, 41, 3, 1},
    {"StreakSRM4", 758, 13, 42, 3, 1},
    {"StreakSRM6", 759, 13, 43, 3, 1},
    {"TAG", 760, 14, 44, 0, 0},
    {"TBOLT5", 4092, 7, 45, 2, 1},
    {"TBOLT10", 4093, 7, 46, 2, 1},
    {"TBOLT15", 4094, 7, 47, 2, 1},
    {"TBOLT20", 4095, 7, 48, 2, 1},
    {"UltraAC2", 761, 1, 49, 3, 1},
    {"UltraAC5", 762, 1, 50, 3, 1},
    {"UltraAC10", 763, 1, 51, 3, 1},
    {"UltraAC20", 764, 1, 52, 3, 1},
    {"XPulseLaser_Small", 4072, 11, 53, 2, 0},
    {"XPulseLaser_Medium", 4073, 11, 54, 2, 0},
    {"XPulseLaser_Large", 4074, 11, 55, 2, 0},
};

// type, name, sound, display message, tech mask
const EquipmentInfo g_trovEquipment[kTrovEquipmentCount] = {
    {0, "ams", 1, 454, 3},
    {1, "armor", 0, 455, 3},
    {2, "armorff", 0, 456, 3},
    {3, "fcs", 7, 457, 3},
    {4, "bap", 2, 458, 3},
    {5, "case", 3, 459, 3},
    {6, "c3", 4, 460, 2},
    {7, "c3slave", 0, 461, 2},
    {8, "ecm", 5, 462, 3},
    {9, "sink", 10, 463, 3},
    {10, "dsink", 11, 464, 3},
    {11, "jjets", 12, 465, 3},
    {12, "masc", 9, 466, 3},
    {13, "tag", 14, 467, 3},
    {14, "tc", 15, 468, 3},
};

// By tonnage 10..100 in steps of 5: centre torso, side torso, arm, leg.
const int32_t g_trovStructure[19][4] = {
    {4, 3, 1, 2},  // 10
    {5, 4, 2, 3},  // 15
    {6, 5, 3, 4},  // 20
    {8, 6, 4, 6},  // 25
    {10, 7, 5, 7},  // 30
    {11, 8, 6, 8},  // 35
    {12, 10, 6, 10},  // 40
    {14, 11, 7, 11},  // 45
    {16, 12, 8, 12},  // 50
    {18, 13, 9, 13},  // 55
    {20, 14, 10, 14},  // 60
    {21, 15, 10, 15},  // 65
    {22, 15, 11, 15},  // 70
    {23, 16, 12, 16},  // 75
    {25, 17, 13, 17},  // 80
    {27, 18, 14, 18},  // 85
    {29, 19, 15, 19},  // 90
    {30, 20, 16, 20},  // 95
    {31, 21, 17, 21},  // 100
};

// rating, maker message, mass in tons
const EngineInfo g_trovEngines[kTrovEngineRows] = {
    {10, 528, 0.5f},
    {15, 529, 0.5f},
    {20, 530, 0.5f},
    {25, 528, 0.5f},
    {30, 534, 1.0f},
    {35, 531, 1.0f},
    {40, 529, 1.0f},
    {45, 529, 1.0f},
    {50, 532, 1.5f},
    {55, 531, 1.5f},
    {60, 533, 1.5f},
    {65, 534, 2.0f},
    {70, 528, 2.0f},
    {75, 529, 2.0f},
    {80, 531, 2.5f},
    {85, 532, 2.5f},
    {90, 532, 3.0f},
    {95, 534, 3.0f},
    {100, 535, 3.0f},
    {105, 532, 3.5f},
    {110, 529, 3.5f},
    {115, 529, 4.0f},
    {120, 529, 4.0f},
    {125, 536, 4.0f},
    {130, 537, 4.5f},
    {135, 535, 4.5f},
    {140, 533, 5.0f},
    {145, 528, 5.0f},
    {150, 529, 5.5f},
    {155, 529, 5.5f},
    {160, 538, 6.0f},
    {165, 531, 6.0f},
    {170, 532, 6.0f},
    {175, 528, 7.0f},
    {180, 529, 7.0f},
    {185, 529, 7.5f},
    {190, 532, 7.5f},
    {195, 534, 8.0f},
    {200, 534, 8.5f},
    {205, 536, 8.5f},
    {210, 529, 9.0f},
    {215, 539, 9.5f},
    {220, 532, 10.0f},
    {225, 531, 10.0f},
    {230, 533, 10.5f},
    {235, 529, 11.0f},
    {240, 530, 11.5f},
    {245, 537, 12.0f},
    {250, 537, 12.5f},
    {255, 540, 13.0f},
    {260, 537, 13.5f},
    {265, 536, 14.0f},
    {270, 529, 14.5f},
    {275, 539, 15.5f},
    {280, 531, 16.0f},
    {285, 530, 16.5f},
    {290, 528, 17.5f},
    {295, 529, 18.0f},
    {300, 536, 19.0f},
    {305, 529, 19.5f},
    {310, 537, 20.5f},
    {315, 529, 21.5f},
    {320, 530, 22.5f},
    {325, 531, 23.5f},
    {330, 531, 24.5f},
    {335, 533, 25.5f},
    {340, 531, 27.0f},
    {345, 536, 28.5f},
    {350, 537, 29.5f},
    {355, 538, 31.5f},
    {360, 535, 33.0f},
    {365, 535, 34.5f},
    {370, 537, 36.5f},
    {375, 529, 38.5f},
    {380, 529, 41.0f},
    {385, 538, 43.5f},
    {390, 537, 46.0f},
    {395, 535, 49.0f},
    {400, 538, 52.5f},
};
// Rows are one per rating from 10 to 400 in steps of 5, 79 in all, so a rating's row is (rating -
// 10) / 5: rating 300 sits at (300 - 10) / 5 = 58, with a mass of 19.0 tons. That arithmetic holds
// only while no rating is skipped, repeated or moved. The mass never falls from one row to the
// next, but several neighbours share one, so a mass does not lead back to a single rating. If the
// constant were raised without new rows, C++ would fill the extra ones with zeros and this count
// would still include them.
const int32_t g_trovEngineRowCount = kTrovEngineRows;

// The position here is the value in the sound column of g_trovEquipment, not the equipment's type:
// "fcs" is type 3 but has sound 7, which lands on "snd_equip_fcs". Entry 0 is null and stands for
// no sound; "armor", "armorff" and "c3slave" use it, so a lookup has to allow for a null name.
// Entries 6, 8 and 13 (engine, gyro, sensor) are named by no row of the equipment table, yet they
// hold their places, because removing one would shift every later sound. A new sound therefore
// goes at the end, with the array size raised to match.
const char* const g_trovEquipmentSounds[16] = {nullptr, "snd_equip_ams", "snd_equip_bap", "snd_equip_case", "snd_equip_c3", "snd_equip_ecm", "snd_equip_engine", "snd_equip_fcs", "snd_equip_gyro", "snd_equip_masc", "snd_equip_sink", "snd_equip_dsink", "snd_equip_jjets", "snd_equip_sensor", "snd_equip_tag", "snd_equip_tc"};
// The position here is the value in the sound column of g_trovWeapons, which numbers its sounds
// separately from the equipment list: 7 is "snd_wep_lrm" here and "snd_equip_fcs" there. Several
// weapons share one entry. The LRM, MRM and TBOLT rows all carry 7, and the plain and Ultra
// autocannons carry 1, so changing one name changes the whole group. The four LB rows carry 0 and
// get the null entry, which a reader must allow for. Entry 14 reuses the equipment's
// "snd_equip_tag", so renaming that sound means changing both arrays.
const char* const g_trovWeaponSounds[15] = {nullptr, "snd_wep_ac", "snd_wep_erlaser", "snd_wep_erppc", "snd_wep_gaussrifle", "snd_wep_flamer", "snd_wep_laser", "snd_wep_lrm", "snd_wep_mgun", "snd_wep_narc", "snd_wep_ppc", "snd_wep_pulselaser", "snd_wep_srm", "snd_wep_streak", "snd_equip_tag"};
