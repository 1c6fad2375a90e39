# The compressed sound writer: a round trip over random PCM and random settings, every packet
# read back and compared.
zerva_add_fuzz(compressed_sound_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/compressed_sound_fuzz.cpp
               LIBS vidkit vidkit_memory_files)
