zerva_add_fuzz(huffman_round_trip_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/huffman_round_trip_fuzz.cpp
               LIBS vidkit vidkit_memory_files)
