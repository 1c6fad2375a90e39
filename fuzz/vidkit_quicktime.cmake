zerva_add_fuzz(quicktime_rules_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/quicktime_rules_fuzz.cpp
               LIBS vidkit_quicktime_rules)
