# The platform movie readers' media types on any bytes: picture and sound geometry from random
# identifiers and format blocks, then frames fetched from a stream of samples cut from the input.
zerva_add_fuzz(vidkit_media_types_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vidkit_media_types_fuzz.cpp LIBS vidkit_media_types)
