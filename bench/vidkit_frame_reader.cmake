# The frame reader on Zerva movies beside the decoder's own loop, and on a numbered PNG sequence
# beside libpng (native; run it in the native-release tree).
find_package(PNG REQUIRED)
add_executable(vidkit_frame_reader_bench ${CMAKE_CURRENT_LIST_DIR}/vidkit_frame_reader_bench.cpp)
target_link_libraries(vidkit_frame_reader_bench PRIVATE vidkit zrvenc_lib PNG::PNG benchmark::benchmark)
