zerva_add_fuzz(frame_copy_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_copy_fuzz.cpp
               LIBS zerva_display)
