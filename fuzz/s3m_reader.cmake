qor_fuzzer(s3m_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_s3m_reader.cpp LIBS sound_tracker)
