// ZeltoCorePython: the module entry, its functions and enumerations, and the
// frame of class ZELTO (construction, context manager, callback, error texts).
#include <pybind11/pybind11.h>

#include "PyZelto.h"
#include "ErrorDescription.h"

namespace py = pybind11;
using namespace zelto_python;

namespace {

py::dict sectionPropertiesDict(const ZELTO::BeamSectionProperties& p) {
    py::dict d;
    d["area"] = p.area;
    d["centroid"] = py::make_tuple(p.centroid[0], p.centroid[1]);
    d["inertiaX"] = p.inertiaX;
    d["inertiaY"] = p.inertiaY;
    d["inertiaXY"] = p.inertiaXY;
    d["principalAngle"] = p.principalAngle;
    d["principalInertia1"] = p.principalInertia1;
    d["principalInertia2"] = p.principalInertia2;
    d["torsionConstant"] = p.torsionConstant;
    d["shearCenter"] = py::make_tuple(p.shearCenter[0], p.shearCenter[1]);
    return d;
}

// The section calculation takes seconds for outlines of tens of thousands of
// points: it runs as an interruptible run, stopped through its keepGoing
// function by Ctrl-C.
bool sectionKeepGoing(void* stop) { return !static_cast<std::atomic<bool>*>(stop)->load(); }

py::dict calculateBeamSectionProperties(const FloatArray& coords) {
    std::vector<float> polyline = readPolyline(coords);
    ZELTO::BeamSectionProperties properties{};
    std::atomic<bool> stop{false};
    tarvolen_python::RunInterruption interruption;
    const int code = tarvolen_python::runInterruptible(interruption, [&stop] { stop.store(true); }, [&] {
        return static_cast<int>(ZELTO::calculateBeamSectionProperties(
            static_cast<int>(polyline.size()), polyline.data(), properties, &sectionKeepGoing, &stop));
    });
    if (code != 0) {
        // The texts live in a solver object; a temporary one serves to look
        // the code up.
        std::string message;
        ZELTO::IZelto* lookup = ZELTO::Create();
        if (lookup != nullptr) {
            message = tarvolen_python::errorDescription(*lookup, code);
            ZELTO::Delete(lookup);
        } else {
            message = "error code " + std::to_string(code);
        }
        throw ZeltoError(message);
    }
    return sectionPropertiesDict(properties);
}

constexpr const char* kModuleDoc =
    "ZELTO finite element solver Python bindings (the solver library's native interface, bound with pybind11)";

constexpr const char* kSectionDoc = R"(Calculate properties of a beam cross section the same way the solver does.

The polyline is one outer loop followed by any number of holes, each loop
closed by repeating its first point. Section axes are X (side) and Y
(vertical), with the origin at the element node.

Args:
    coords (ndarray): Polyline coordinates, shape (N, 2)

Returns:
    dict: area, centroid (x, y), inertiaX, inertiaY, inertiaXY (about centroidal
    axes parallel to X and Y), principalAngle (radians), principalInertia1,
    principalInertia2, torsionConstant, shearCenter (x, y)

Raises:
    ZeltoError: if the section is not valid
    KeyboardInterrupt: Ctrl-C stops the calculation (outlines of many thousands of points
        take seconds))";

constexpr const char* kClassDoc = R"(Finite element solver for structural analysis.

Supports context manager protocol for automatic cleanup:
    with ZELTO() as solver:
        solver.addMaterial(...)

Every failing call raises ZeltoError (a RuntimeError) with the solver's description of the error.

Nodes and elements are numbered from 0 in the order they are added; so are materials and
properties, whose adders return the new index.

Units: any consistent set works (the docstrings name SI units: N, m, kg, s, Pa; the same model in
N, mm, tonne, s, MPa gives the same numbers in those units).

Precision: the solver stores coordinates and model values in single precision (about 7 significant
digits) and works on them in double; results come back as float64 arrays holding single-precision
values. Coordinates far from the origin lose the digits that describe the elements: 1 km from the
origin, in mm, a coordinate is resolved to 0.06 mm only, and the shapes of small elements and so the
results change. Keep models near their origin.)";

constexpr const char* kSetCallbackDoc = R"(Receive the solver's messages in Python instead of on the console.

Args:
    callback (callable): Called as callback(kind, text, newLine), kind being
        "message", "warning" or "error"; or None for no messages
    printGaugeline (bool): Pass progress bar messages too (default True)

An exception that the callback raises during a run (KeyboardInterrupt included)
stops the run, which then raises it; outside a run it goes to sys.unraisablehook.)";

}  // namespace

// The module declares under pybind11 3 that it needs the interpreter lock and
// does not support sub-interpreters; pybind11 2 has neither declaration (nor
// multi-phase initialisation), and under it the module is what a 3.11
// interpreter with the lock assumes anyway.
#if PYBIND11_VERSION_MAJOR >= 3
PYBIND11_MODULE(ZeltoCorePython, m, py::mod_gil_not_used(false), py::multiple_interpreters::not_supported()) {
#else
PYBIND11_MODULE(ZeltoCorePython, m) {
#endif
    m.doc() = kModuleDoc;
    // The version of this build of the modules (getVersion: the library's own).
    m.attr("__version__") = TARVOLEN_VERSION;

    py::register_exception<ZeltoError>(m, "ZeltoError", PyExc_RuntimeError);

    m.def(
        "getVersion", [] { return std::string(ZELTO::getZeltoCoreVersion()); }, "Get ZELTO version");
    m.def(
        "getSubversion", [] { return std::string(ZELTO::getZeltoCoreSubversion()); }, "Get ZELTO subversion");
    m.def(
        "getBuildDate",
        [] {
            char buffer[9] = {};
            ZELTO::getZeltoCoreBuildDate(buffer);
            buffer[8] = '\0';
            return std::string(buffer);
        },
        "Get ZELTO build date (YYYYMMDD)");
    m.def("calculateBeamSectionProperties", &calculateBeamSectionProperties, kSectionDoc, py::arg("coords"));

    py::enum_<ZELTO::ZELTO_ANALYSIS_TYPE>(m, "AnalysisType", "Analysis types (whose results to read)")
        .value("NONE", ZELTO::NONE, "The analysis run last")
        .value("NATURAL_FREQUENCIES", ZELTO::NATURAL_FREQUENCIES, "Natural frequencies analysis")
        .value("LINEAR_STATIC", ZELTO::LINEAR_STATIC, "Linear static analysis")
        .value("LINEAR_BUCKLING", ZELTO::LINEAR_BUCKLING, "Linear buckling analysis")
        .value("TRANSIENT_RESPONSE", ZELTO::TRANSIENT_RESPONSE, "Transient response analysis");
    py::enum_<ZELTO::ZELTO_STORAGE_SYSTEM>(m, "StorageSystem", "Storage of the system matrices")
        .value("SPARSE", ZELTO::SPARSE, "Sparse (default)")
        .value("DENSE", ZELTO::DENSE, "Dense")
        .value("ITERATIVE", ZELTO::ITERATIVE,
               "Sparse; the linear static analysis of a solid model solved by algebraic multigrid");
    py::enum_<ZELTO::ZELTO_TRANSIENT_SCHEME>(m, "TransientScheme", "Time integration scheme of the transient response")
        .value("THREE_LEVEL", ZELTO::THREE_LEVEL,
               "Nastran's SOL 109 scheme, loads averaged over three steps (default)")
        .value("NEWMARK", ZELTO::NEWMARK,
               "One-step generalized-alpha; spectral radius 1: Newmark's average acceleration");
    py::enum_<ZELTO::PRESSURE_DISTRIBUTION_TYPE>(m, "PressureDistribution",
                                                  "How a pressure is passed to the nodes of a face")
        .value("EQUAL", ZELTO::EQUAL, "Equally to the face nodes")
        .value("SHAPE_FUNCTION", ZELTO::SHAPE_FUNCTION, "According to the shape functions");

    ZeltoClass cls(m, "ZELTO", kClassDoc);
    cls.def(py::init([] { return std::make_unique<PyZELTO>(); }), "Create a new ZELTO solver instance.");
    cls.def("__enter__", [](py::object self) { return self; });
    cls.def("__exit__", [](PyZELTO&, const py::object&, const py::object&, const py::object&) {});

    cls.def(
        "setCallback",
        exclusive(+[](PyZELTO& self, py::object callback, bool printGaugeline) {
            self.setCallback(callback, printGaugeline);
        }),
        kSetCallbackDoc, py::arg("callback"), py::arg("printGaugeline") = true);
    cls.def(
        "getErrorDescription",
        exclusive(+[](PyZELTO& self, int code) { return tarvolen_python::errorDescription(*self.impl, code); }),
        tarvolen_python::kErrorDescriptionDoc, py::arg("code"));

    bindModelMethods(cls);
    bindLoadMethods(cls);
    bindOptionMethods(cls);
    bindRunMethods(cls);
    bindResultMethods(cls);
    bindClearMethods(cls);
}
