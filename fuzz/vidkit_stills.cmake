# The still-image kit's own loaders (BMP, PCX, TGA), each on arbitrary bytes.
foreach(format bmp pcx tga)
  zerva_add_fuzz(stills_${format}_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/stills_${format}_fuzz.cpp
                 LIBS vidkit_stills vidkit_stills_image vidkit_palette zerva_base)
endforeach()
# Seeds: small files of each format and variant, from the kit's writers and by hand.
target_sources(make_seeds PRIVATE ${CMAKE_CURRENT_LIST_DIR}/still_seeds.cpp)
target_link_libraries(make_seeds PRIVATE vidkit_stills vidkit_stills_image vidkit_palette zerva_base)
