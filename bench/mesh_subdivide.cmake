find_path(OPENMESH_INCLUDE_DIR OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh)
find_library(OPENMESH_CORE_LIBRARY OpenMeshCore)
find_library(OPENMESH_TOOLS_LIBRARY OpenMeshTools)
if(OPENMESH_INCLUDE_DIR AND OPENMESH_CORE_LIBRARY AND OPENMESH_TOOLS_LIBRARY)
  qor_bench(mesh_subdivide SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mesh_subdivide.cpp
            LIBS mesh_editing ${OPENMESH_TOOLS_LIBRARY} ${OPENMESH_CORE_LIBRARY})
endif()
