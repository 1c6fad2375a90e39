# The AVI layer: the container parser with the first frames decoded by the built-in decoders,
# and the run-length decoders alone. make_seeds writes small AVI files and RLE pictures.
zerva_add_fuzz(vidkit_avi_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vidkit_avi_fuzz.cpp
               LIBS vidkit_avi vidkit_avi_codecs vidkit_memory_files)
zerva_add_fuzz(vidkit_rle_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vidkit_rle_fuzz.cpp
               LIBS vidkit_avi_codecs)
target_link_libraries(make_seeds PRIVATE vidkit_avi vidkit_avi_codecs vidkit_memory_files)
