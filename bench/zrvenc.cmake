add_executable(zrvenc_bench ${CMAKE_CURRENT_LIST_DIR}/zrvenc_bench.cpp)
target_link_libraries(zrvenc_bench PRIVATE zrvenc_lib benchmark::benchmark)
