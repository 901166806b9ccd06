if(TARGET script_native)
  qor_fuzzer(script_backends SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_backends.cpp LIBS script_runtime script_native)
endif()
