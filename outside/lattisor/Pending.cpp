// Operations whose implementation has not landed yet: the generators, the
// transformations, copies, mirrors and merges. Each refuses, changing nothing,
// with a text saying so, rather than pretending to work. Operations move out
// of this file as they are built.
#include "Mesh.h"

namespace Lattisor::detail {

int Mesh::ScaleVertexElements(double, double, double, double, double, double, const int*, int) {
    return notAvailable("ScaleVertexElements");
}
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
int Mesh::MergeCoincidentVertexElements(double, int, int*, int) {
    return notAvailable("MergeCoincidentVertexElements");
}
int Mesh::CopyVertexElementSet(int) { return notAvailable("CopyVertexElementSet"); }
int Mesh::MergeVertexElementSets(int, const int*) { return notAvailable("MergeVertexElementSets"); }

int Mesh::CreateLineElementSetFromVertexExtrusion(int, const double[3], double, int, int, double) {
    return notAvailable("CreateLineElementSetFromVertexExtrusion");
}
int Mesh::CreateLineElementSetFromVertexRevolve(int, const double[3], const double[3], double, int, int, double) {
    return notAvailable("CreateLineElementSetFromVertexRevolve");
}
int Mesh::CreateLineElementSetFromSpline(int, const double*, int, int, double, int, double, int, double, int, int) {
    return notAvailable("CreateLineElementSetFromSpline");
}
int Mesh::CreateLineElementSetBetweenVertices(int, int, int, int, double) {
    return notAvailable("CreateLineElementSetBetweenVertices");
}
int Mesh::CreateLineElementSetFromCircle(const double[3], double, int, const double[3], const double[3], double,
                                         double, int, double) {
    return notAvailable("CreateLineElementSetFromCircle");
}
int Mesh::CopyLineElementSet(int) { return notAvailable("CopyLineElementSet"); }
int Mesh::MergeLineElementSets(int, const int*) { return notAvailable("MergeLineElementSets"); }

int Mesh::CreateSurfaceElementSetFromLineExtrusion(int, const double[3], double, int, int, double, int, int) {
    return notAvailable("CreateSurfaceElementSetFromLineExtrusion");
}
int Mesh::CreateSurfaceElementSetFromLineRevolve(int, const double[3], const double[3], double, int, int, double) {
    return notAvailable("CreateSurfaceElementSetFromLineRevolve");
}
int Mesh::CreateSurfaceElementSetFromLineSweepAlongPath(int, int, bool, bool) {
    return notAvailable("CreateSurfaceElementSetFromLineSweepAlongPath");
}
int Mesh::CreateSurfaceElementSetFromLoft(int, int, int, bool, int, double, int, int) {
    return notAvailable("CreateSurfaceElementSetFromLoft");
}
int Mesh::CreateSurfaceElementSetFromLineSweep(int, const int*, int, int, double, int, double, int, double, int, int,
                                               int, int) {
    return notAvailable("CreateSurfaceElementSetFromLineSweep");
}
int Mesh::OpenHolesInSurfaceElementSet(int, int, const int*, const int*, const double*, const int*, const bool*, int,
                                       int*, int) {
    return notAvailable("OpenHolesInSurfaceElementSet");
}
int Mesh::CreateSurfaceElementSetFromFan(int, int, int) { return notAvailable("CreateSurfaceElementSetFromFan"); }
int Mesh::CopySurfaceElementSet(int) { return notAvailable("CopySurfaceElementSet"); }
int Mesh::MirrorSurfaceElementSet(int, double, double, double, double, double, double) {
    return notAvailable("MirrorSurfaceElementSet");
}
int Mesh::MergeSurfaceElementSets(int, const int*) { return notAvailable("MergeSurfaceElementSets"); }

int Mesh::CreateVolumeElementSetFromSurfaceExtrusion(int, const double[3], double, int, int, double) {
    return notAvailable("CreateVolumeElementSetFromSurfaceExtrusion");
}
int Mesh::CreateVolumeElementSetFromSurfaceRevolve(int, const double[3], const double[3], double, int, int,
                                                   double) {
    return notAvailable("CreateVolumeElementSetFromSurfaceRevolve");
}
int Mesh::CreateVolumeElementSetFromSurfaceSweep(int, const int*, int, int, double, int) {
    return notAvailable("CreateVolumeElementSetFromSurfaceSweep");
}
int Mesh::CreateVolumeElementSetFromSurfaceSweepAlongPath(int, int, bool, bool) {
    return notAvailable("CreateVolumeElementSetFromSurfaceSweepAlongPath");
}
int Mesh::CopyVolumeElementSet(int) { return notAvailable("CopyVolumeElementSet"); }
int Mesh::CopyElementSets(int, const int*, int, const int*, int, const int*, int, const int*) {
    return notAvailable("CopyElementSets");
}
int Mesh::MirrorElementSets(int, const int*, int, const int*, int, const int*, int, const int*, double, double,
                            double, double, double, double) {
    return notAvailable("MirrorElementSets");
}
int Mesh::MirrorVolumeElementSet(int, double, double, double, double, double, double) {
    return notAvailable("MirrorVolumeElementSet");
}
int Mesh::MergeVolumeElementSets(int, const int*) { return notAvailable("MergeVolumeElementSets"); }

}  // namespace Lattisor::detail
