// Operations whose implementation has not landed yet. Each refuses, changing nothing,
// with a text saying so, rather than pretending to work. Operations move out
// of this file as they are built.
#include "Mesh.h"

namespace Lattisor::detail {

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
int Mesh::CreateSurfaceElementSetFromFan(int, int, int) { return notAvailable("CreateSurfaceElementSetFromFan"); }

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

}  // namespace Lattisor::detail
