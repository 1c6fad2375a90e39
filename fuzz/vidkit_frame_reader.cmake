# The frame reader end to end: random bytes written under a chosen extension, then GFileOpen and
# a few GFileGet calls with random scaling and placement. make_seeds adds framed movies and waves.
zerva_add_fuzz(vidkit_frame_reader_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vidkit_frame_reader_fuzz.cpp LIBS vidkit)
