zerva_add_fuzz(command_line_parsers_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_parsers_fuzz.cpp
               LIBS vidkit_strings)
