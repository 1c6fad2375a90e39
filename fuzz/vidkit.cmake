zerva_add_fuzz(bit_file_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/bit_file_fuzz.cpp
               LIBS vidkit vidkit_memory_files)
