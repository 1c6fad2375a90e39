zerva_add_fuzz(encoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/encoder_fuzz.cpp
               LIBS zrvenc_lib zerva_video zerva_tools_common)
