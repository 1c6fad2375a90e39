zerva_add_fuzz(video_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_fuzz.cpp
               LIBS zerva_video zerva_tools_common)
