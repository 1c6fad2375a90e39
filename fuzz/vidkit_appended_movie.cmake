zerva_add_fuzz(appended_movie_offset_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/appended_movie_offset_fuzz.cpp
               LIBS vidkit)
