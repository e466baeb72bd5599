# The campaign missions' sounds, appended before the sound archives are
# packed: each mission's ambience and briefing voice, and its briefing sound
# with a cue point for each of its two marker groups.
# trov_campaign_database(<mission> <var>): the operation a mission is fought on.
function(trov_campaign_database m var)
  if(m EQUAL 1 OR m EQUAL 2 OR m EQUAL 5)
    set(${var} c1 PARENT_SCOPE)
  elseif(m EQUAL 3 OR m EQUAL 4 OR m EQUAL 8)
    set(${var} c2 PARENT_SCOPE)
  elseif(m EQUAL 6 OR m EQUAL 7)
    set(${var} c3 PARENT_SCOPE)
  else()
    set(${var} c4 PARENT_SCOPE)
  endif()
endfunction()
foreach(m RANGE 1 10)
  trov_campaign_database(${m} db)
  list(APPEND sounds "${db}m${m}_ambient hum" "brief_${db}m${m}_voice sweep")
  list(APPEND briefings "brief_${db}m${m} hum --cue 1000 --cue 6000")
endforeach()
