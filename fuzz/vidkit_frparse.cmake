# The frame reader's own inputs: raw frame files, RLA images, list files and numbered names,
# each read from memory. make_seeds writes files of each from the tests' builders.
zerva_add_fuzz(raw_reader_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/raw_reader_fuzz.cpp
               LIBS vidkit vidkit_memory_files)
zerva_add_fuzz(rla_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/rla_decoder_fuzz.cpp
               LIBS vidkit vidkit_memory_files)
zerva_add_fuzz(list_walk_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_walk_fuzz.cpp
               LIBS vidkit vidkit_memory_files)
target_sources(make_seeds PRIVATE ${CMAKE_CURRENT_LIST_DIR}/frparse_seeds.cpp)
