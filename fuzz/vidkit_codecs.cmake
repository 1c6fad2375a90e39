# The still-image kit's native back end (libpng, libjpeg-turbo, giflib, libtiff), one target per
# loader, from memory. make_seeds adds small pictures of each format written by the kit.
set(codec_fuzz_formats png jpeg gif tiff)
foreach(index RANGE 3)
  list(GET codec_fuzz_formats ${index} format)
  zerva_add_fuzz(${format}_still_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vidkit_codecs_fuzz.cpp LIBS vidkit)
  target_compile_definitions(${format}_still_fuzz PRIVATE FUZZ_FORMAT=${index})
endforeach()
target_link_libraries(make_seeds PRIVATE vidkit)
target_compile_definitions(make_seeds PRIVATE ZERVA_STILL_SEEDS=1)
