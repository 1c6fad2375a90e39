add_executable(vidkit_avi_bench ${CMAKE_CURRENT_LIST_DIR}/vidkit_avi_bench.cpp)
target_link_libraries(vidkit_avi_bench PRIVATE vidkit vidkit_memory_files benchmark::benchmark)
