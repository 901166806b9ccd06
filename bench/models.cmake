find_package(assimp REQUIRED)
qor_bench(models SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/models_bench.cpp LIBS formats_models assimp::assimp)
