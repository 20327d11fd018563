// Operations whose implementation has not landed yet: the generators, the
// transformations, copies, mirrors and merges. Each refuses, changing nothing,
// with a text saying so, rather than pretending to work. Operations move out
// of this file as they are built.
#include "Mesh.h"

namespace Lattisor::detail {

// The parameters are unnamed, so nothing is read or checked here: a null pointer or a negative
// number takes the same path as good input. The caller gets notAvailable's result unchanged.
int Mesh::ScaleVertexElements(double, double, double, double, double, double, const int*, int) {
    return notAvailable("ScaleVertexElements");
}
// Seven arguments select this overload, eight the one above. Both pass the same text, so the name
// alone does not tell which was called.
int Mesh::ScaleVertexElements(double, double, double, double, double, double, int) {
    return notAvailable("ScaleVertexElements");
}
int Mesh::TranslateVertexElements(double, double, double, const int*, int) {
    return notAvailable("TranslateVertexElements");
}
int Mesh::RotateVertexElements(double, double, double, double, double, double, double, const int*, int) {
    return notAvailable("RotateVertexElements");
}
int Mesh::MirrorVertexElements(double, double, double, double, double, double, const int*, int) {
    return notAvailable("MirrorVertexElements");
}
// The int* is not const, but this body never writes through it, so the caller's array keeps its
// old contents.
int Mesh::MergeCoincidentVertexElements(double, int, int*, int) {
    return notAvailable("MergeCoincidentVertexElements");
}
// The name is a plain literal that the compiler does not compare with the method, so a rename has
// to change both.
int Mesh::CopyVertexElementSet(int) { return notAvailable("CopyVertexElementSet"); }
int Mesh::MergeVertexElementSets(int, const int*) { return notAvailable("MergeVertexElementSets"); }

int Mesh::CopyLineElementSet(int) { return notAvailable("CopyLineElementSet"); }
int Mesh::MergeLineElementSets(int, const int*) { return notAvailable("MergeLineElementSets"); }

// No triangulation starts here: meshPlanarRegion is not called, and the non-const int* is left
// unwritten.
int Mesh::OpenHolesInSurfaceElementSet(int, int, const int*, const int*, const double*, const int*, const bool*, int,
                                       int*, int) {
    return notAvailable("OpenHolesInSurfaceElementSet");
}
int Mesh::CopySurfaceElementSet(int) { return notAvailable("CopySurfaceElementSet"); }
int Mesh::MirrorSurfaceElementSet(int, double, double, double, double, double, double) {
    return notAvailable("MirrorSurfaceElementSet");
}
int Mesh::MergeSurfaceElementSets(int, const int*) { return notAvailable("MergeSurfaceElementSets"); }

int Mesh::CopyVolumeElementSet(int) { return notAvailable("CopyVolumeElementSet"); }
int Mesh::CopyElementSets(int, const int*, int, const int*, int, const int*, int, const int*) {
    return notAvailable("CopyElementSets");
}
// Takes the same four int and pointer pairs as CopyElementSets, followed by six doubles.
int Mesh::MirrorElementSets(int, const int*, int, const int*, int, const int*, int, const int*, double, double,
                            double, double, double, double) {
    return notAvailable("MirrorElementSets");
}
int Mesh::MirrorVolumeElementSet(int, double, double, double, double, double, double) {
    return notAvailable("MirrorVolumeElementSet");
}
// When a body is written in another source file, the one here must go, since two definitions of
// one member break the link.
int Mesh::MergeVolumeElementSets(int, const int*) { return notAvailable("MergeVolumeElementSets"); }

}  // namespace Lattisor::detail
