# The mobile field base ("mobilehq" of the missions' vehicle records): its
# model alone in the scene archive qbd/mobilehq.qbd, which a database script
# reads after its own scene so that the missions find the model by name, and
# the keyframe script of its arms beside the walkers' motions. Included by
# recipes.cmake, which has made the motions' folder.
list(APPEND cmds
  COMMAND $<TARGET_FILE:trovgen> --fieldbase ${TROV_STAGE}/game/qbd/mobilehq.qbd
    ${TROV_STAGE}/data/common/trovs/animations/mobilehq.qan)
