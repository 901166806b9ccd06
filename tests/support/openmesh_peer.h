#pragma once
// OpenMesh as the subdivision peer of the tests and benchmarks: its mesh
// type and one step of one of its uniform subdividers.
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Subdivider/Uniform/LoopT.hh>

namespace openmesh_peer {

using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;
using Loop = OpenMesh::Subdivider::Uniform::LoopT<Mesh>;

// One step of Subdivider on m, in place. The subdivider adds its own
// properties to the mesh while attached; detaching (OpenMesh's call, not a
// thread's) takes them off again and leaves m plain.
template <class Subdivider = Loop>
void SubdivideOnce(Mesh& m) {
  Subdivider sub;
  sub.attach(m);
  sub(1);
  sub.detach();
}

}  // namespace openmesh_peer
