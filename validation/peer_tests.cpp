// Comparison with CalculiX (ccx 2.20): scripted models meshed by gmsh
// (validation/peer/*.geo), written once as our deck and once as a ccx input
// deck with the same nodes, elements, supports and nodal loads, and solved by
// both. Compared: the displacement of a probe node and the mean stress of a
// probe element under the static load, and the six lowest natural
// frequencies. The bands are those of the element formulations (see
// validation/README.md):
//   our HEXA (8 nodes, 9 incompatible modes)  against C3D8I (incompatible modes);
//   our TETRA (constant strain, lumped mass)  against C3D4 (constant strain,
//                                              consistent mass);
//   our WEDGE (collapsed 2x2x2 brick)          against C3D6.
// Small meshes: each model runs in well under a second on either side.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DeckRun.h"

namespace fs = std::filesystem;
using validation::DeckRun;

namespace {

using Point = std::array<double, 3>;

struct Mesh {
    std::map<int, Point> nodes;
    std::vector<std::vector<int>> elements;  // node IDs, gmsh order (= ccx order)
};

// Nodes and the solid elements (gmsh types 4 tetrahedron, 5 hexahedron, 6
// prism) of a gmsh MSH 2.2 ASCII file.
Mesh readMsh22(const fs::path& path) {
    Mesh mesh;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "$Nodes") {
            int count = 0;
            in >> count;
            for (int i = 0; i < count; ++i) {
                int id;
                Point p;
                in >> id >> p[0] >> p[1] >> p[2];
                mesh.nodes[id] = p;
            }
        } else if (line == "$Elements") {
            int count = 0;
            in >> count;
            for (int i = 0; i < count; ++i) {
                std::getline(in >> std::ws, line);
                std::istringstream row(line);
                int id, type, tags;
                row >> id >> type >> tags;
                for (int t = 0; t < tags; ++t) row >> id;
                const int size = type == 4 ? 4 : type == 5 ? 8 : type == 6 ? 6 : 0;
                if (size == 0) continue;
                std::vector<int> el(static_cast<std::size_t>(size));
                for (int& n : el) row >> n;
                mesh.elements.push_back(el);
            }
        }
    }
    return mesh;
}

struct Model {
    std::string name;     // validation/peer/<name>.geo
    std::string ours;     // HEXA, TETRA, WEDGE
    std::string ccx;      // C3D8I, C3D4, C3D6
    std::function<bool(const Point&)> fixed;   // nodes held in x, y, z
    std::function<bool(const Point&)> loaded;  // nodes sharing the total load
    Point load;                                // total force, N
    Point probe;                               // the probe node: the nearest node
    Point probeElement;                        // the probe element: nearest centroid
    int probeDof;                              // 1..3
    int stressComponent;                       // 0..5 (11, 22, 33, 12, 13, 23)
    double displacementBand, stressBand, frequencyBand;  // relative
};

bool near(double a, double b) { return std::abs(a - b) < 1e-6; }

const std::vector<Model>& models() {
    static const std::vector<Model> list = {
        // The same incompatible-mode stiffness: statics agree to the float
        // output (1 % band). Frequencies within 2 % for the slender
        // cantilever; see the thick plate.
        {"cantilever_hexa", "HEXA", "C3D8I", [](const Point& p) { return near(p[0], 0); },
         [](const Point& p) { return near(p[0], 100); }, {0, 0, -1000}, {100, 0, 0}, {12.5, 10, 17.5}, 3, 0, 0.01,
         0.02, 0.02},
        // The same constant-strain stiffness: statics agree to the float
        // output; the frequencies differ by the mass matrices (ours lumped,
        // ccx's consistent): ours lower by up to 6 % on this 4 mm mesh.
        {"cantilever_tetra", "TETRA", "C3D4", [](const Point& p) { return near(p[0], 0); },
         [](const Point& p) { return near(p[0], 100); }, {0, 0, -1000}, {100, 0, 0}, {12, 10, 17}, 3, 0, 1e-4, 1e-3,
         0.06},
        // Our wedge is the collapsed 8-node brick with 2 x 2 x 2 points,
        // ccx's C3D6 a 6-node wedge with 2 points: ours is 2.4 % stiffer at the
        // tip (hexahedra on the same bar give ccx's wedge value), and the mean
        // of its 8 points differs from the mean of ccx's 2 by 6 % in the
        // probe element at the root. Bands 3 %, 8 %, frequencies 2 %.
        {"cantilever_wedge", "WEDGE", "C3D6", [](const Point& p) { return near(p[0], 0); },
         [](const Point& p) { return near(p[0], 100); }, {0, 0, -1000}, {100, 0, 0}, {12, 10, 17}, 3, 0, 0.03, 0.08,
         0.02},
        // A thick plate clamped on its four sides under a uniform load on
        // its upper face (1 MPa as equal nodal shares). Statics agree to the
        // float output. The frequencies do not: ours are higher by 0.9 % to
        // 4.1 % for modes 1 to 6 with two elements through the thickness,
        // where the incompatible modes work hardest. The stiffness being the
        // same, the mass matrices differ: ours is the consistent mass of the
        // 8 nodes, the condensed incompatible modes carry none; ccx's lower
        // frequencies point to mass on its incompatible modes (ccx keeps
        // them as extra element freedoms). Band 5 %.
        {"thick_plate", "HEXA", "C3D8I",
         [](const Point& p) { return near(p[0], 0) || near(p[0], 200) || near(p[1], 0) || near(p[1], 200); },
         [](const Point& p) { return near(p[2], 20); }, {0, 0, -40000}, {100, 100, 20}, {94, 94, 5}, 3, 0, 0.01,
         0.02, 0.05},
        // An L bracket bolted down on its base (held where x < 50 on its
        // underside), pulled sideways at the top of its upright.
        {"bracket", "TETRA", "C3D4", [](const Point& p) { return near(p[2], 0) && p[0] < 50; },
         [](const Point& p) { return near(p[2], 68); }, {500, 0, 0}, {80, 0, 68}, {70, 20, 12}, 1, 0, 1e-4, 1e-3,
         0.06},
    };
    return list;
}

int nearestNode(const Mesh& mesh, const Point& q) {
    int best = 0;
    double d = 1e300;
    for (const auto& [id, p] : mesh.nodes) {
        const double e = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
        if (e < d) {
            d = e;
            best = id;
        }
    }
    return best;
}

int nearestElement(const Mesh& mesh, const Point& q) {
    int best = 0;
    double d = 1e300;
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
        Point c{};
        for (int n : mesh.elements[e])
            for (int i = 0; i < 3; ++i) c[i] += mesh.nodes.at(n)[i] / static_cast<double>(mesh.elements[e].size());
        const double dist = std::hypot(c[0] - q[0], c[1] - q[1], c[2] - q[2]);
        if (dist < d) {
            d = dist;
            best = static_cast<int>(e) + 1;
        }
    }
    return best;
}

// Our deck and the ccx input deck of one model and analysis.
void writeDecks(const fs::path& dir, const Model& m, const Mesh& mesh, bool modal, int probeNode, int probeElement) {
    std::vector<int> fixed, loaded;
    for (const auto& [id, p] : mesh.nodes) {
        if (m.fixed(p)) fixed.push_back(id);
        else if (m.loaded(p)) loaded.push_back(id);
    }
    const double share = 1.0 / static_cast<double>(loaded.size());
    std::ofstream z(dir / "ours.dat");
    z.precision(10);
    z << "MATERIAL, 1, 210000, 0.3, 7.85e-9\nPROPERTY, 1, SOLID_SECTION, 1\n";
    for (const auto& [id, p] : mesh.nodes) z << "NODE, " << id << ", " << p[0] << ", " << p[1] << ", " << p[2] << "\n";
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
        z << "ELEMENT, " << e + 1 << ", " << m.ours << ", 1";
        for (int n : mesh.elements[e]) z << ", " << n;
        z << "\n";
    }
    for (int n : fixed) z << "CONSTRAINT, " << n << ", 1, 2, 3\n";
    if (modal) {
        z << "TASK, NATURAL_FREQUENCIES, 6, 0, 0\n";
    } else {
        for (int n : loaded)
            z << "FORCE, 1, " << n << ", " << m.load[0] * share << ", " << m.load[1] * share << ", " << m.load[2] * share
              << "\n";
        z << "TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT\n";
    }

    std::ofstream c(dir / "model.inp");
    c.precision(10);
    c << "*NODE\n";
    for (const auto& [id, p] : mesh.nodes) c << id << ", " << p[0] << ", " << p[1] << ", " << p[2] << "\n";
    c << "*ELEMENT, TYPE=" << m.ccx << ", ELSET=EALL\n";
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
        c << e + 1;
        for (int n : mesh.elements[e]) c << ", " << n;
        c << "\n";
    }
    c << "*NSET, NSET=FIXED\n";
    for (int n : fixed) c << n << ",\n";
    c << "*NSET, NSET=PROBE\n" << probeNode << "\n*ELSET, ELSET=PROBEEL\n" << probeElement << "\n";
    c << "*MATERIAL, NAME=STEEL\n*ELASTIC\n210000, 0.3\n*DENSITY\n7.85e-9\n"
         "*SOLID SECTION, ELSET=EALL, MATERIAL=STEEL\n*BOUNDARY\nFIXED, 1, 3\n*STEP\n";
    if (modal) {
        c << "*FREQUENCY\n6\n";
    } else {
        c << "*STATIC\n*CLOAD\n";
        for (int n : loaded)
            for (int d = 0; d < 3; ++d)
                if (m.load[d] != 0.0) c << n << ", " << d + 1 << ", " << m.load[d] * share << "\n";
        c << "*NODE PRINT, NSET=PROBE\nU\n*EL PRINT, ELSET=PROBEEL\nS\n";
    }
    c << "*END STEP\n";
}

std::vector<std::string> fileLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What ccx wrote to model.dat: the probe's displacements, the mean of the
// probe element's stresses over its integration points, the frequencies.
struct CcxResults {
    Point displacement{};
    std::array<double, 6> stress{};
    std::vector<double> frequencies;
};

CcxResults readCcx(const fs::path& dat) {
    CcxResults r;
    enum { NONE, U, S, EIGEN } block = NONE;
    int points = 0;
    for (const std::string& line : fileLines(dat)) {
        if (line.find("displacements (vx,vy,vz)") != std::string::npos) block = U;
        else if (line.find("stresses (elem, integ.pnt.") != std::string::npos) block = S;
        else if (line.find("E I G E N V A L U E   O U T P U T") != std::string::npos) block = EIGEN;
        else if (line.find("P A R T I C I P A T I O N") != std::string::npos) block = NONE;
        std::istringstream row(line);
        if (block == U) {
            int node;
            Point u;
            if (row >> node >> u[0] >> u[1] >> u[2]) r.displacement = u;
        } else if (block == S) {
            int element, point;
            std::array<double, 6> s;
            if (row >> element >> point >> s[0] >> s[1] >> s[2] >> s[3] >> s[4] >> s[5]) {
                for (int k = 0; k < 6; ++k) r.stress[k] += s[k];
                ++points;
            }
        } else if (block == EIGEN) {
            int mode;
            double eigenvalue, radians, hz;
            if (row >> mode >> eigenvalue >> radians >> hz) r.frequencies.push_back(hz);
        }
    }
    for (double& s : r.stress) s /= std::max(points, 1);
    return r;
}

bool runCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

class Peer : public ::testing::TestWithParam<Model> {};

TEST_P(Peer, AgreesWithCalculix) {
    const Model& m = GetParam();
    std::string pattern = (fs::temp_directory_path() / "peer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path geo = fs::path(VALIDATION_DIR) / "peer" / (m.name + ".geo");
    ASSERT_TRUE(runCommand("gmsh -3 -format msh22 -o '" + (dir / "mesh.msh").string() + "' '" + geo.string() +
                           "' > '" + (dir / "gmsh.log").string() + "' 2>&1"))
        << "gmsh failed on " << geo;
    const Mesh mesh = readMsh22(dir / "mesh.msh");
    ASSERT_FALSE(mesh.elements.empty());
    const int probeNode = nearestNode(mesh, m.probe);
    const int probeElement = nearestElement(mesh, m.probeElement);
    const std::string ccx = "cd '" + dir.string() + "' && OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 ccx model > ccx.log 2>&1";

    // Static: the probe's displacement and the probe element's mean stress.
    writeDecks(dir, m, mesh, false, probeNode, probeElement);
    ASSERT_TRUE(runCommand(ccx)) << "ccx failed, see " << dir;
    const CcxResults staticCcx = readCcx(dir / "model.dat");
    {
        DeckRun ours(dir / "ours.dat", dir);
        ASSERT_TRUE(ours.failure().empty()) << ours.failure() << "\n" << ours.log();
        EXPECT_EQ(ours.conditioningWarning(), "") << m.name;
        const double u = ours.value("DISPLACEMENT", {"1", std::to_string(probeNode), std::to_string(m.probeDof)});
        const double uc = staticCcx.displacement[static_cast<std::size_t>(m.probeDof) - 1];
        const double s = ours.elementMeanStress(probeElement, m.stressComponent);
        const double sc = staticCcx.stress[static_cast<std::size_t>(m.stressComponent)];
        std::printf("peer | %-16s | %-5s/%-5s | u%d node %d: %.6g / %.6g (%.4f) | stress element %d: %.6g / %.6g (%.4f)\n",
                    m.name.c_str(), m.ours.c_str(), m.ccx.c_str(), m.probeDof, probeNode, u, uc, u / uc, probeElement,
                    s, sc, s / sc);
        EXPECT_NEAR(u / uc, 1.0, m.displacementBand) << m.name << ": displacement " << u << " against ccx " << uc;
        EXPECT_NEAR(s / sc, 1.0, m.stressBand) << m.name << ": stress " << s << " against ccx " << sc;
    }

    // The six lowest natural frequencies.
    writeDecks(dir, m, mesh, true, probeNode, probeElement);
    ASSERT_TRUE(runCommand(ccx)) << "ccx failed, see " << dir;
    const CcxResults modalCcx = readCcx(dir / "model.dat");
    ASSERT_EQ(modalCcx.frequencies.size(), 6u);
    {
        DeckRun ours(dir / "ours.dat", dir);
        ASSERT_TRUE(ours.failure().empty()) << ours.failure() << "\n" << ours.log();
        std::string row;
        for (int k = 1; k <= 6; ++k) {
            const double f = ours.value("FREQUENCY", {std::to_string(k)});
            const double fc = modalCcx.frequencies[static_cast<std::size_t>(k) - 1];
            char text[64];
            std::snprintf(text, sizeof text, " %.1f/%.1f", f, fc);
            row += text;
            EXPECT_NEAR(f / fc, 1.0, m.frequencyBand) << m.name << ": mode " << k << " " << f << " Hz against ccx " << fc;
        }
        std::printf("peer | %-16s | frequencies (ours/ccx, Hz):%s\n", m.name.c_str(), row.c_str());
    }
    if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Models, Peer, ::testing::ValuesIn(models()),
                         [](const ::testing::TestParamInfo<Model>& info) { return info.param.name; });

}  // namespace
