add_executable(vidkit_stills_bench ${CMAKE_CURRENT_LIST_DIR}/vidkit_stills_bench.cpp)
target_link_libraries(vidkit_stills_bench PRIVATE vidkit benchmark::benchmark)
