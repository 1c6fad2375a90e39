zerva_add_fuzz(vidkit_palette_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vidkit_palette_fuzz.cpp LIBS vidkit_palette)
