# FLIC writing and reading of 640 x 480 and 320 x 200 animations, beside zlib level 1 on the same
# frames' differences.
find_package(ZLIB)
add_executable(vidkit_flic_bench ${CMAKE_CURRENT_LIST_DIR}/vidkit_flic_bench.cpp)
target_link_libraries(vidkit_flic_bench PRIVATE vidkit vidkit_memory_files benchmark::benchmark)
if(ZLIB_FOUND)
  target_compile_definitions(vidkit_flic_bench PRIVATE ZERVA_BENCH_ZLIB=1)
  target_link_libraries(vidkit_flic_bench PRIVATE ZLIB::ZLIB)
endif()
