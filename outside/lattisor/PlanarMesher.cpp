// CGAL's constrained Delaunay triangulation and its Delaunay refinement
// without edge refinement (Mesh_2): the mesher inserts circumcentres of bad
// triangles inside the region only, and drops a bad triangle whose
// circumcentre would encroach upon a segment instead of splitting the segment.
#include "PlanarMesher.h"

#include "Mesh.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_size_criteria_2.h>
#include <CGAL/Delaunay_mesh_vertex_base_2.h>
#include <CGAL/Delaunay_mesher_no_edge_refinement_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <exception>
#include <cmath>
#include <map>

namespace Lattisor::detail {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Delaunay_mesh_vertex_base_2<K>;
using Fb = CGAL::Delaunay_mesh_face_base_2<K>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
// Segments may not cross; CGAL throws if they do.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::No_constraint_intersection_tag>;
using Criteria = CGAL::Delaunay_mesh_size_criteria_2<Cdt>;
using Mesher = CGAL::Delaunay_mesher_no_edge_refinement_2<Cdt, Criteria>;
using Point = K::Point_2;

}  // namespace

PlanarMesh meshPlanarRegion(const std::vector<std::array<double, 2>>& points,
                            const std::vector<std::array<int, 2>>& segments,
                            const std::function<bool(double, double)>& inRegion, double size, int maxAddedPoints) {
    Cdt cdt;
    std::vector<Cdt::Vertex_handle> handles;
    std::map<Cdt::Vertex_handle, int> given;
    handles.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto h = cdt.insert(Point(points[i][0], points[i][1]));
        if (!given.emplace(h, static_cast<int>(i)).second)
            refuse(cat("two points of the region coincide at (", points[i][0], ", ", points[i][1], ")"));
        handles.push_back(h);
    }
    try {
        for (const auto& s : segments) cdt.insert_constraint(handles[s[0]], handles[s[1]]);
    } catch (const std::exception&) {
        refuse("two segments of the region's boundary cross");
    }
    // A segment that passes through another point is split there by CGAL.
    for (const auto& s : segments)
        if (!cdt.is_edge(handles[s[0]], handles[s[1]]))
            refuse(cat("a segment of the region's boundary passes through another point near (", points[s[0]][0],
                       ", ", points[s[0]][1], ")"));

    auto centroidInRegion = [&](Cdt::Face_handle f) {
        const Point a = f->vertex(0)->point(), b = f->vertex(1)->point(), c = f->vertex(2)->point();
        return inRegion((a.x() + b.x() + c.x()) / 3, (a.y() + b.y() + c.y()) / 3);
    };
    // Seeds in every triangle outside the region mark their components as
    // outside; the segments bound the region, so no component is mixed.
    std::vector<Point> seeds;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (!centroidInRegion(f)) {
            const Point a = f->vertex(0)->point(), b = f->vertex(1)->point(), c = f->vertex(2)->point();
            seeds.emplace_back((a.x() + b.x() + c.x()) / 3, (a.y() + b.y() + c.y()) / 3);
        }
    Mesher mesher(cdt, Criteria(0.125, size));
    if (seeds.empty()) {
        mesher.init(false);  // the whole convex hull
    } else {
        mesher.set_seeds(seeds.begin(), seeds.end(), false);
        mesher.init(false);
    }
    // Marks and the region agree, save on slivers between nearly collinear
    // boundary points, where the centroid test cannot tell.
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (f->is_in_domain() != centroidInRegion(f) && std::abs(cdt.triangle(f).area()) > 1e-9 * size * size)
            refuse("the region is not closed by its boundary segments");
    const std::size_t limit = points.size() + static_cast<std::size_t>(maxAddedPoints);
    while (!mesher.is_refinement_done() && cdt.number_of_vertices() < limit) mesher.try_one_step_refine_mesh();

    PlanarMesh out;
    out.points = points;
    std::map<Cdt::Vertex_handle, int> index = given;
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
        if (index.emplace(v, static_cast<int>(out.points.size())).second)
            out.points.push_back({v->point().x(), v->point().y()});
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (f->is_in_domain()) out.triangles.push_back({index[f->vertex(0)], index[f->vertex(1)], index[f->vertex(2)]});
    return out;
}

}  // namespace Lattisor::detail
