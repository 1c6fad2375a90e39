zerva_add_fuzz(skarn_reader_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/skarn_reader_fuzz.cpp
               LIBS vidkit vidkit_memory_files)

# Seed movies of every construct, from the tests' movie builder.
target_sources(make_seeds PRIVATE ${CMAKE_CURRENT_LIST_DIR}/skarn_seeds.cpp
               ${CMAKE_SOURCE_DIR}/tests/skarn_builder/skarn_builder.cpp)
target_include_directories(make_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/skarn_builder)
target_link_libraries(make_seeds PRIVATE vidkit vidkit_memory_files vidkit_audio_encoder)
