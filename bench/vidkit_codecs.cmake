# The still-image kit's PNG and JPEG through the kit and straight through libpng and
# libjpeg-turbo (native; run it in the native-release tree).
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
add_executable(vidkit_codecs_bench ${CMAKE_CURRENT_LIST_DIR}/vidkit_codecs_bench.cpp)
target_link_libraries(vidkit_codecs_bench PRIVATE vidkit PNG::PNG JPEG::JPEG benchmark::benchmark)
