zerva_add_fuzz(audio_packet_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_packet_fuzz.cpp LIBS zerva_audio)
zerva_add_fuzz(wav_file_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/wav_file_fuzz.cpp LIBS zrvenc_lib)
