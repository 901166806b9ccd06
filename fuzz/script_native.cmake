if(TARGET script_native)
  qor_fuzzer(script_native SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_native.cpp LIBS script_runtime script_native)
endif()
