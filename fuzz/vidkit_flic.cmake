zerva_add_fuzz(flic_reader_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/flic_reader_fuzz.cpp
               LIBS vidkit vidkit_memory_files)
zerva_add_fuzz(flic_round_trip_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/flic_round_trip_fuzz.cpp
               LIBS vidkit vidkit_memory_files)

# Seed FLICs: the writer's files of every picture sub-chunk and hand-built chunks of the others.
target_sources(make_seeds PRIVATE ${CMAKE_CURRENT_LIST_DIR}/flic_seeds.cpp)
target_include_directories(make_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/vidkit_flic)
