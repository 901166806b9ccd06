qor_bench(groups SOURCES ${CMAKE_CURRENT_LIST_DIR}/groups_bench.cpp LIBS mesh_toolbox)
