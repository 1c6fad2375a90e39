add_executable(vidkit_bench ${CMAKE_CURRENT_LIST_DIR}/bit_file_bench.cpp)
target_link_libraries(vidkit_bench PRIVATE vidkit benchmark::benchmark)
