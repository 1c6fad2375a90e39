# The sound reader on files in memory: wave headers, raw sound words, Skarn tracks and AVI sound
# through detection, conversion and ranges. make_seeds writes wave files with extra chunks.
zerva_add_fuzz(sound_reader_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_reader_fuzz.cpp
               LIBS vidkit vidkit_memory_files)
