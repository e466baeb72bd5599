// The animation recipes: a small text form of the scene animations a
// database ships, made into the engine's animation file image.
//
//   # a comment
//   set limb larm rarm lthigh rthigh      values of a placeholder
//   anim {chassis}_{limb}_destroy         one definition per combination of
//     root world1                         the placeholders it uses
//     object world1
//     trigger 3
//     stop_delay -1.0
//     health 300.0                        damage points (weapon triggers)
//     at 0.0 sound trov_fall [target|root|none]
//     at 0.0 effect fx_blast 0.0 2.0 0.0 [target|root|none]
//     at 2.0 end
//
// Times are seconds on the animation clock; sound and effect entries are
// made from the names the events use.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "qeff_anim_file.h"

namespace animrecipe {

using Sets = std::map<std::string, std::vector<std::string>>;

// Adds the definitions of one recipe text to *image (entry 0 is made when
// the image is empty). Placeholders take their values from the recipe's
// own set lines first, then from *sets. False with "name:line: reason".
bool addRecipe(const std::string& name, const std::string& text, const Sets& sets, QAnimFileImage* image,
               std::string* why);

// Parses "name=a,b,c" into *sets; false when it has no name or no value.
bool parseSetArgument(const std::string& arg, Sets* sets);

}  // namespace animrecipe
