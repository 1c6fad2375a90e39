# The Skarn decoders: tree data into code tables, video parts against fixed tables, palette parts,
# compressed sound parts.
foreach(target skarn_trees_fuzz skarn_video_fuzz skarn_palette_fuzz skarn_sound_fuzz)
  zerva_add_fuzz(${target} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp LIBS vidkit_skarn_decode)
endforeach()
