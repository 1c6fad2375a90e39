zerva_add_fuzz(movie_file_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_file_fuzz.cpp
               LIBS zerva_core zerva_tools_common)

add_executable(make_seeds ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp)
target_link_libraries(make_seeds PRIVATE zrvenc_lib)

zerva_add_fuzz(open_movie_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/open_movie_fuzz.cpp LIBS zerva_decoder)
