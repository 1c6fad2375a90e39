# The frame reader's AVI kind on any bytes: open, properties and a few frames by position, with
# the built-in decoders. make_seeds' AVI files are its seeds.
zerva_add_fuzz(vidkit_avi_kind_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vidkit_avi_kind_fuzz.cpp LIBS vidkit)
