add_executable(core_bench ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp)
target_link_libraries(core_bench PRIVATE zerva_core zerva_tools_common zrvenc_lib benchmark::benchmark)
