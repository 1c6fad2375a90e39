zerva_add_fuzz(vidkit_picture_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vidkit_picture_fuzz.cpp
               LIBS vidkit_picture)
