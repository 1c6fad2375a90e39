add_executable(video_bench ${CMAKE_CURRENT_LIST_DIR}/video_bench.cpp)
target_link_libraries(video_bench PRIVATE zerva_video zrvenc_lib zerva_tools_common benchmark::benchmark)
