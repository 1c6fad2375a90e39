# Lossless Skarn sound packets of music-like 16-bit stereo sound beside zlib level 6 on the same
# PCM: encoding speed and output size.
find_package(ZLIB)
add_executable(vidkit_compressed_sound_bench ${CMAKE_CURRENT_LIST_DIR}/vidkit_compressed_sound_bench.cpp)
target_link_libraries(vidkit_compressed_sound_bench PRIVATE vidkit vidkit_memory_files benchmark::benchmark)
if(ZLIB_FOUND)
  target_compile_definitions(vidkit_compressed_sound_bench PRIVATE ZERVA_BENCH_ZLIB=1)
  target_link_libraries(vidkit_compressed_sound_bench PRIVATE ZLIB::ZLIB)
else()
  message(STATUS "zlib not found: the compressed sound benchmark runs without it")
endif()
