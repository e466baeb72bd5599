# Recipes of the binary content: the generators draw every picture, font
# strip and sound, then the image archive qbd/image.qbd and the sound
# archives qbd/soundsH.qbd, soundsM.qbd and soundsL.qbd are packed from
# them. Included by the game's stage step, which sets TROV_STAGE. Each part
# gathers its commands in `cmds` and makes them one rule with
# trov_gen_group (cmake/trov_gen_group.cmake), run again only when what it
# reads changed; the tools they run are listed in TROV_DATA_TOOLS. Commands
# left in `cmds` at the end (the linter's) make the last group, run again
# when anything changed.
set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(TROV_DATA_TOOLS qfontstrip quiimage qsndgen qimgtool qbdtool qrdlint hudgen)
list(APPEND TROV_DATA_TOOLS dfngen loadoutcheck texgen worldgen trovgen qnodelib gaitgen aivgen ainetwrite animgen sapack)
set(images)
set(cmds)

# Bitmap fonts, in the order of FONTS in fonts.qrd.
foreach(font "font_small Mono 11 200 210 220" "font_medium Sans 14 226 234 242" "font_large Sans 20 232 163 60 --bold")
  separate_arguments(args UNIX_COMMAND "${font}")
  list(POP_FRONT args name)
  list(APPEND cmds COMMAND $<TARGET_FILE:qfontstrip> ${gen}/${name}.qis ${args})
  list(APPEND images ${name}=${gen}/${name}.qis)
endforeach()

# The interface: backdrop (as large as the screen, so its scrolling pieces
# always cover it), buttons in their looks, emblem, cursor, panel, title.
set(ui
  "mm_backdrop backdrop 640 480"
  "mm_button button 240 28 normal" "mm_button_over button 240 28 rollover"
  "mm_button_down button 240 28 pressed" "mm_button_off button 240 28 disabled"
  "mm_bullet bullet 12 normal"
  "mb_button button 110 26 normal" "mb_button_over button 110 26 rollover" "mb_button_down button 110 26 pressed"
  "mb_panel panel 360 170"
  "ui_cursor cursor"
  "mm_title title 400 48 TROVLANCER_3"
  # The other screens: plates, panels, lines, arrows, lists, fields, sliders
  # and check boxes.
  "ui_button button 120 26 normal" "ui_button_over button 120 26 rollover"
  "ui_button_down button 120 26 pressed" "ui_button_off button 120 26 disabled"
  "ui_wide button 180 26 normal" "ui_wide_over button 180 26 rollover"
  "ui_wide_down button 180 26 pressed" "ui_wide_off button 180 26 disabled"
  "ui_panel_single panel 280 260 single" "ui_panel_double panel 280 260 double"
  "ui_panel_double2 panel 280 260 double2" "ui_panel_wide panel 580 350 double2"
  "ui_panel_ctl panel 612 236 double2" "ui_panel_credits panel 440 330 double"
  "ui_popup panel 320 200 double2" "ui_line frame 600 2"
  # The set-up screen's enemy frame lies over the enemy rows: open inside.
  "ia_enemy_frame frame 280 260 double"
  # The briefing's plate to the right of the 512-pixel map.
  "brief_side panel 128 480 double" "ui_glow glow 580 26"
  "ui_bar bar 240 22" "ui_field panel 260 22 single" "ui_field_small panel 270 22 single"
  "ui_track bar 200 12" "ui_fill fill 200 12" "ui_check_on check 14 on" "ui_check_off check 14 off"
  # The vehicle lab: its column panels in each style, the centre panel, page
  # icons, small plates and the slots' glow.
  "lab_panel_single panel 180 380 single" "lab_panel_double panel 180 380 double"
  "lab_panel_double2 panel 180 380 double2" "lab_panel_center panel 170 70 single"
  "lab_page button 30 30 normal" "lab_page_on button 30 30 pressed" "lab_page_off button 30 30 disabled"
  "ui_row bar 180 16" "lab_small_button button 38 18 normal" "lab_small_button_over button 38 18 rollover" "lab_glow glow 62 50")
# The lab's lance-slot icons, one per internal chassis name and shade, and
# "nottrov" for an empty slot; the debriefing's rank icons.
# The chassis rows of the catalogue are the ones naming a MSG_TROV_ message.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/catalogue.txt chassis_rows REGEX "^[0-9]+ +[a-z0-9_]+ .* MSG_TROV_")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/catalogue.txt)
set(icon_names nottrov)
foreach(row ${chassis_rows})
  string(REGEX MATCH "^[0-9]+ +([a-z0-9_]+)" _ "${row}")
  list(APPEND icon_names ${CMAKE_MATCH_1})
endforeach()
foreach(c ${icon_names})
  foreach(shade green grey red yellow)
    list(APPEND ui "icon_${c}_${shade} icon 56 40 ${shade} ${c}")
  endforeach()
endforeach()
foreach(rank 0 1 2 3 4)
  math(EXPR shown "${rank} + 1")
  list(APPEND ui "icon_rank${rank}_green icon 48 48 green ${shown}")
endforeach()
foreach(dir left right up down)
  list(APPEND ui "ui_arrow_${dir} arrow 14 ${dir} normal" "ui_arrow_${dir}_over arrow 14 ${dir} rollover"
    "ui_arrow_${dir}_off arrow 14 ${dir} disabled")
endforeach()
# The skin pictures of the new-team box (0: no skin).
list(APPEND ui "popup_box0 title 120 64 -")
foreach(skin RANGE 1 8)
  list(APPEND ui "popup_box${skin} title 120 64 ${skin}")
endforeach()
foreach(item ${ui})
  separate_arguments(args UNIX_COMMAND "${item}")
  list(POP_FRONT args name kind)
  # Underscores in the last word stand for spaces (one list item per picture).
  list(TRANSFORM args REPLACE "_" " ")
  list(APPEND cmds COMMAND $<TARGET_FILE:quiimage> ${kind} ${gen}/${name}.qis ${args})
  list(APPEND images ${name}=${gen}/${name}.qis)
endforeach()
# Intro slides.
list(APPEND cmds
  COMMAND $<TARGET_FILE:quiimage> slide ${gen}/intro_company.qis 640 480 "HALCYRA" "interactive vehicle simulations"
  COMMAND $<TARGET_FILE:quiimage> slide ${gen}/intro_title.qis 640 480 "TROVLANCER 3" "Skarnhold")
list(APPEND images intro_company=${gen}/intro_company.qis intro_title=${gen}/intro_title.qis)
# The campaign's slide shows: the war's opening, one slide per mission (its
# operation and place) and the victory. "name|title|line" per slide; a title
# of more than 16 letters does not fit the slide.
set(slides
  "show_campaign1|VELDRAN MARCH|Kessor Reach falls silent"
  "show_campaign2|LANCE ASHGROVE|you command the last free lance"
  "show_m1|TINDERLARK|Operation 1: the relay at Ombrel Ford"
  "show_m2|HOLLOWPIKE|Operation 2: the Brask quarry depots"
  "show_m3|SALTWREN|Operation 3: the dunes of Vey Haddon"
  "show_m4|GREYFALLOW|Operation 4: the pumping works at Tarrow"
  "show_m5|CINDERMOTH|Operation 5: the bridges of Quellmarsh"
  "show_m6|LOWBRAND|Operation 6: the ice fields of Orsk Varen"
  "show_m7|DUSKHARROW|Operation 7: the foundry at Pellan Deep"
  "show_m8|RIMEWATCH|Operation 8: the signal array at Haltmoor"
  "show_m9|IRONSEDGE|Operation 9: the gates of Castrevo"
  "show_m10|LASTLANTERN|Operation 10: the citadel of Kessor"
  "show_c4win1|KESSOR IS FREE|the Veldran March is broken"
  "show_c4win2|LANCE ASHGROVE|stands down with honour")
foreach(s ${slides})
  string(REPLACE "|" ";" parts "${s}")
  list(GET parts 0 name)
  list(GET parts 1 heading)
  list(GET parts 2 line)
  list(APPEND cmds COMMAND $<TARGET_FILE:quiimage> slide ${gen}/${name}.qis 640 480 "${heading}" "${line}")
  list(APPEND images ${name}=${gen}/${name}.qis)
endforeach()
# The HUD: damage silhouette zones in five looks and their backgrounds, the
# radar's warning lights, the reticle, the compass tape and frame; and the
# layout file for 640x480 beside the other reader files.
set(hud_pictures dmg_bg_blue dmg_bg_red dmg_bg_grn hud_light_green hud_light_yellow hud_light_red
  ret_on ret_off hud_compass hud_compass_frame)
foreach(zone head ltorso rtorso ctorso larm rarm lleg rleg)
  foreach(look blue grn yel red blk)
    list(APPEND hud_pictures dmg_${zone}_${look})
  endforeach()
endforeach()
# The target arrows, reticle and zoom marks, gauge frames and weapon marks.
list(APPEND hud_pictures ret_over ret_cant ret_cmd hud_zoomoff hud_zoomon hud_zoomover hud_zoomcant hud_speed_frame
  hud_coolant_frame hud_fuel_frame hud_heat_bar hud_heat_meter lab_toggler_green hud_weapon_select hud_weapon_chain)
foreach(kind en ally othere)
  foreach(side left right up down)
    list(APPEND hud_pictures hud_${kind}arrow_${side})
  endforeach()
endforeach()
foreach(name ${hud_pictures})
  list(APPEND cmds COMMAND $<TARGET_FILE:hudgen> image ${name} ${gen}/${name}.qis)
  list(APPEND images ${name}=${gen}/${name}.qis)
endforeach()
list(APPEND cmds COMMAND $<TARGET_FILE:hudgen> layout ${TROV_STAGE}/data/common/qrdr/hud.qrd)
# The mission maps, drawn from each operation's ground; the missions of an
# operation share its picture (c1's keeps the name of its first mission).
set(TROV_BATTLE_DATABASES c1 c2 c3 c4)
set(TROV_IA_MISSIONS ia1 ia2 ia3)
set(TROV_MP_MISSIONS mp1 mp2)
foreach(db ${TROV_BATTLE_DATABASES})
  set(picture map_${db})
  if(db STREQUAL "c1")
    set(picture map_c1ia1)
  endif()
  list(APPEND cmds COMMAND $<TARGET_FILE:worldgen> map ${gen}/${picture}.qis --database ${db})
  list(APPEND images ${picture}=${gen}/${picture}.qis)
endforeach()
# The training ground's, for its lessons' briefing.
list(APPEND cmds COMMAND $<TARGET_FILE:worldgen> map ${gen}/map_t1.qis --database t1)
list(APPEND images map_t1=${gen}/map_t1.qis)
list(APPEND cmds COMMAND $<TARGET_FILE:qimgtool> archive ${TROV_STAGE}/game/qbd/image.qbd ${images})
trov_gen_group(NAME images OUTPUTS ${TROV_STAGE}/game/qbd/image.qbd ${TROV_STAGE}/data/common/qrdr/hud.qrd)

# Sounds: the high and medium archives at 22,050 Hz, the low one at 11,025 Hz.
# Every sound of sounds.qrd by name and the kind of sound made for it: the
# front end's, then the battle's sets.
set(sounds "menu_blip blip" "menu_confirm confirm" "menu_deny deny" "menu_click click" "menu_sweep sweep"
  "menu_hum hum"
  "show_whoosh sweep"
  # common
  "snd_wep_erlaser sweep"
  "snd_wep_pulselaser blip"
  "snd_wep_laser sweep"
  "snd_wep_srm deny"
  "snd_equip_engine hum"
  "snd_equip_sink click"
  "soilDefault click"
  "soilGrass click"
  "soilDirt click"
  "soilMud click"
  "soilConcrete click"
  "soilWater click"
  "soilSnow click"
  "soilTrov click"
  "soilLava click"
  "soilSilt click"
  "soilNoslip click"
  # trov
  "trov_engine hum"
  "trov_engine_water hum"
  "trov_limp click"
  "trov_jumpjet hum"
  "trov_servo hum"
  "trov_heat_warning blip"
  "trov_heat_warning1 blip"
  "trov_engine_up sweep"
  "trov_engine_down sweep"
  "trov_lockon_warning blip"
  "trov_eject sweep"
  "trov_crouch click"
  "trov_landing deny"
  "trov_collide deny"
  "trov_jumpjet_start sweep"
  "trov_jumpjet_stop click"
  "radar_up confirm"
  "radar_down click"
  "trov_falling sweep"
  "trov_fall deny"
  "trov_shutdown_warning blip"
  "trov_shutdown sweep"
  "trov_shutdown_off confirm"
  "trov_zoom click"
  "trov_targeting blip"
  # vorsalin
  "com_success confirm"
  "com_failed deny"
  "obj_primary confirm"
  "obj_secondary blip"
)
# Each operation's wind; each instant-action and multiplayer mission's
# ambience and briefing voice, and its briefing sound with a cue point per
# marker group (c1's battle has four groups, the others two).
set(briefings)
foreach(db ${TROV_BATTLE_DATABASES})
  list(APPEND sounds "${db}_wind hum")
  foreach(m ${TROV_IA_MISSIONS} ${TROV_MP_MISSIONS})
    list(APPEND sounds "${db}${m}_ambient hum" "brief_${db}${m}_voice sweep")
    if(db STREQUAL "c1" AND m STREQUAL "ia1")
      list(APPEND briefings "brief_c1ia1 hum --cue 1000 --cue 5000 --cue 10000 --cue 16000")
    else()
      list(APPEND briefings "brief_${db}${m} hum --cue 1000 --cue 6000")
    endif()
  endforeach()
endforeach()
include(${PROJECT_SOURCE_DIR}/data/recipes_campaign_sounds.cmake)
# The training ground's wind, its one mission's ambience and briefing voice,
# and the briefing sound with a cue point for each of its two marker groups.
list(APPEND sounds "t1_wind hum" "t1default_ambient hum" "brief_t1default_voice sweep")
list(APPEND briefings "brief_t1default hum --cue 1000 --cue 6000")
foreach(q "H 22050" "M 22050" "L 11025")
  separate_arguments(args UNIX_COMMAND "${q}")
  list(POP_FRONT args level rate)
  set(entries)
  # One file per kind of sound, shared by every sound of that kind.
  foreach(kind blip confirm deny click sweep hum)
    list(APPEND cmds COMMAND $<TARGET_FILE:qsndgen> ${gen}/${level}_${kind}.wav ${kind} --rate ${rate})
  endforeach()
  foreach(s ${sounds})
    separate_arguments(sargs UNIX_COMMAND "${s}")
    list(POP_FRONT sargs name kind)
    list(APPEND entries ${name}.wav=${gen}/${level}_${kind}.wav)
  endforeach()
  # The lab's and the briefing's own sounds; the briefing voice has a cue
  # point for each of its four marker groups (sample positions within the low
  # archive's shorter sound too).
  foreach(s "lab_error deny" "lab_move sweep" "lab_rollover blip" "lab_select confirm" "list_rollover click"
      "list_select blip" "message_area click" "brief_ping blip" ${briefings})
    separate_arguments(sargs UNIX_COMMAND "${s}")
    list(POP_FRONT sargs name kind)
    list(APPEND cmds COMMAND $<TARGET_FILE:qsndgen> ${gen}/${level}_${name}.wav ${kind} --rate ${rate} ${sargs})
    list(APPEND entries ${name}.wav=${gen}/${level}_${name}.wav)
  endforeach()
  list(APPEND cmds COMMAND $<TARGET_FILE:qbdtool> create ${TROV_STAGE}/game/qbd/sounds${level}.qbd ${entries})
endforeach()
trov_gen_group(NAME sounds OUTPUTS ${TROV_STAGE}/game/qbd/soundsH.qbd ${TROV_STAGE}/game/qbd/soundsM.qbd
  ${TROV_STAGE}/game/qbd/soundsL.qbd)

# The stand-in disc's audio tracks beside data/cd/tracks.lst (track 1 is
# its data track).
list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/data/cd)
foreach(t "02 hum" "03 sweep" "04 hum" "05 hum" "06 sweep")
  separate_arguments(targs UNIX_COMMAND "${t}")
  list(POP_FRONT targs number kind)
  list(APPEND cmds COMMAND $<TARGET_FILE:qsndgen> ${TROV_STAGE}/data/cd/track${number}.wav ${kind} --rate 22050)
endforeach()
trov_gen_group(NAME disc)

# The walkers from the catalogue's leg geometry: both model levels of every
# chassis in the model library qbd/trovlib.qbd, and their gaits and one-shot
# motions in data/common/trovs/animations (all of that folder is theirs). The
# definitions' check below looks for their fire points in the library, so it
# comes first.
get_property(chassis_listing GLOBAL PROPERTY TROV_CHASSIS_LISTING)
list(APPEND cmds
  COMMAND $<TARGET_FILE:trovgen> --listing ${chassis_listing} ${gen}/walkers.qbd
  COMMAND $<TARGET_FILE:qnodelib> ${gen}/walkers.qbd ${TROV_STAGE}/game/qbd/trovlib.qbd
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TROV_STAGE}/data/common/trovs/animations
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/data/common/trovs/animations
  COMMAND $<TARGET_FILE:gaitgen> --listing ${chassis_listing} ${TROV_STAGE}/data/common/trovs/animations)
trov_gen_group(NAME walkers OUTPUTS ${TROV_STAGE}/game/qbd/trovlib.qbd)

# The walkers' definition files from the catalogue and the weapon file, then
# their proof as the game reads them (first configurations valid with the
# real weapon masses, armour within limits, fire points on torso nodes). The
# folder trovs is all theirs.
list(APPEND cmds
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TROV_STAGE}/data/common/qrdr/trovs
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/data/common/qrdr/trovs
  COMMAND $<TARGET_FILE:dfngen> ${TROV_STAGE}/data/common/qrdr/weapons.qrd ${chassis_listing}
    ${TROV_STAGE}/data/common/qrdr/trovs
  COMMAND $<TARGET_FILE:loadoutcheck> --game ${TROV_STAGE}/game ${TROV_STAGE}/data/common/qrdr/weapons.qrd)
trov_gen_group(NAME definitions AFTER walkers)

# Textures: each battle map's terrain, and the walkers' skins, the same set in
# the archive of each renderer.
foreach(db ${TROV_BATTLE_DATABASES})
  list(APPEND cmds
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/game/qbd/${db}
    COMMAND $<TARGET_FILE:texgen> terrain ${TROV_STAGE}/game/qbd/${db}/texture.qbd)
endforeach()
list(APPEND cmds
  COMMAND $<TARGET_FILE:texgen> skins ${chassis_listing} ${TROV_STAGE}/game/qbd/trovtexS.qbd
    ${TROV_STAGE}/game/qbd/trovtex.qbd)
trov_gen_group(NAME textures OUTPUTS ${TROV_STAGE}/game/qbd/trovtexS.qbd ${TROV_STAGE}/game/qbd/trovtex.qbd)

# The battle maps' databases: the scene archive qbd/<db>/<db>.qbd and the
# database script <db>.gs of each, and support/additive.gw. Then each
# instant-action mission's vehicle records and their nets, placed on its
# map's ground; the nets in the game's own form through the net writer (the
# nets of an earlier run go first). One group per database.
foreach(db ${TROV_BATTLE_DATABASES})
  list(APPEND cmds COMMAND $<TARGET_FILE:worldgen> database ${TROV_STAGE}/data/common/qrdr/soils.qrd ${TROV_STAGE}/game
    --database ${db})
  foreach(m ${TROV_IA_MISSIONS})
    set(aipath ${TROV_STAGE}/data/${db}/qrdr/aipath/${m})
    set(nets ${gen}/nets_${db}${m})
    list(APPEND cmds
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${nets}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${aipath} ${nets}
      COMMAND ${CMAKE_COMMAND} -DFOLDER=${aipath} -DPATTERN=net_*.qrd -DKEEP_FROM=${PROJECT_SOURCE_DIR}/data/${db}/qrdr/aipath/${m}
        -P ${PROJECT_SOURCE_DIR}/cmake/remove_matching.cmake
      COMMAND $<TARGET_FILE:aivgen> ${chassis_listing} ${aipath}/aiv.qrd ${nets} --database ${db} --mission ${m}
      COMMAND ${CMAKE_COMMAND} -DWRITER=$<TARGET_FILE:ainetwrite> -DFROM=${nets} -DTO=${aipath}
        -P ${PROJECT_SOURCE_DIR}/tools/aivgen/write_nets.cmake)
  endforeach()
  trov_gen_group(NAME world_${db} OUTPUTS ${TROV_STAGE}/game/qbd/${db}/${db}.qbd ${TROV_STAGE}/game/${db}.gs)
endforeach()

# Each database's animation file qbd/<db>/anim.qbd (its script names it):
# the shared effects of data/anim/common.anim for every walker, then the
# database's own data/anim/<db>.anim where there is one, and the battle maps'
# fixed objects of data/anim/sites.anim.
set(chassis_names)
foreach(row ${chassis_rows})
  string(REGEX MATCH "^[0-9]+ +([a-z0-9_]+)" _ "${row}")
  list(APPEND chassis_names ${CMAKE_MATCH_1})
endforeach()
string(JOIN "," chassis_names ${chassis_names})
foreach(db ${TROV_BATTLE_DATABASES})
  set(anim_recipes ${PROJECT_SOURCE_DIR}/data/anim/common.anim)
  if(EXISTS ${PROJECT_SOURCE_DIR}/data/anim/${db}.anim)
    list(APPEND anim_recipes ${PROJECT_SOURCE_DIR}/data/anim/${db}.anim)
  endif()
  list(APPEND anim_recipes ${PROJECT_SOURCE_DIR}/data/anim/sites.anim)
  list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/game/qbd/${db}
    COMMAND $<TARGET_FILE:animgen> --set chassis=${chassis_names} ${TROV_STAGE}/game/qbd/${db}/anim.qbd
    ${anim_recipes})
endforeach()
trov_gen_group(NAME animations)

# The first standalone mission (sa1) is fought on the battle's layout of c1.
set(aipath ${TROV_STAGE}/data/c1/qrdr/aipath/sa1)
list(APPEND cmds
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${gen}/nets_sa1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${aipath} ${gen}/nets_sa1
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${aipath} -DPATTERN=net_*.qrd -DKEEP_FROM=${PROJECT_SOURCE_DIR}/data/c1/qrdr/aipath/sa1
    -P ${PROJECT_SOURCE_DIR}/cmake/remove_matching.cmake
  COMMAND $<TARGET_FILE:aivgen> ${chassis_listing} ${aipath}/aiv.qrd ${gen}/nets_sa1
  COMMAND ${CMAKE_COMMAND} -DWRITER=$<TARGET_FILE:ainetwrite> -DFROM=${gen}/nets_sa1 -DTO=${aipath}
    -P ${PROJECT_SOURCE_DIR}/tools/aivgen/write_nets.cmake)
trov_gen_group(NAME ai_sa1 OUTPUTS ${aipath}/aiv.qrd)

# The standalone missions: each folder data/standalone/c<N>sa<M> packed into
# qbd/c<N>/readersa<M>.qbd; the archives of folders since removed go first.
file(GLOB standalone_sources LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/standalone/c*sa*)
list(APPEND cmds COMMAND ${CMAKE_COMMAND} -DFOLDER=${TROV_STAGE}/game/qbd -DPATTERN=c*/readersa*.qbd
  -P ${PROJECT_SOURCE_DIR}/cmake/remove_matching.cmake)
foreach(src ${standalone_sources})
  get_filename_component(name ${src} NAME)
  string(REGEX MATCH "^c([1-4])sa([1-9][0-9]*)$" _ "${name}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "data/standalone/${name}: a standalone mission's folder is named c<1-4>sa<M>")
  endif()
  list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/game/qbd/c${CMAKE_MATCH_1}
    COMMAND $<TARGET_FILE:sapack> ${src} ${TROV_STAGE}/game/qbd/c${CMAKE_MATCH_1}/readersa${CMAKE_MATCH_2}.qbd)
endforeach()
trov_gen_group(NAME standalone)

include(${CMAKE_CURRENT_LIST_DIR}/recipes_skins.cmake)

include(${PROJECT_SOURCE_DIR}/data/recipes_training.cmake)

include(${PROJECT_SOURCE_DIR}/data/recipes_campaign.cmake)

include(${PROJECT_SOURCE_DIR}/data/recipes_multiplayer.cmake)

# Last, the data linter over the staged tree: a broken data set fails the build.
list(APPEND cmds COMMAND $<TARGET_FILE:qrdlint> --game ${TROV_STAGE}/game
  --messages ${PROJECT_SOURCE_DIR}/trov3Msg/trov3msg_texts.inc ${PROJECT_SOURCE_DIR}/data/common/qrdr)
set(TROV_DATA_COMMANDS ${cmds})
