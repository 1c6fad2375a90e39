zerva_add_fuzz(program_strings_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_strings_fuzz.cpp
               LIBS zrvpack_lib)
zerva_add_fuzz(player_line_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_line_fuzz.cpp
               LIBS zerva_player_settings)
target_link_libraries(make_seeds PRIVATE zrvpack_lib)
