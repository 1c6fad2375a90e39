add_executable(skarn_bench ${CMAKE_CURRENT_LIST_DIR}/skarn_bench.cpp)
target_link_libraries(skarn_bench PRIVATE vidkit_skarn_decode zerva_video zrvenc_lib zerva_tools_common benchmark::benchmark)
