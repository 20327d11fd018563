// LattisorPython: the Python class Lattisor over ILattisor, method by method,
// with NumPy arrays. Every failure reaches Python as RuntimeError: the
// library's own text when the library refuses, a fixed text naming the
// parameter when this module refuses an argument before calling the library.
//
// Built with pybind11 2.10 or 3; nothing here needs the newer one. The module
// holds the interpreter lock in every method and keeps no state of its own.
#include <outside/lattisor.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "IndexArrays.h"

namespace py = pybind11;
using Lattisor::ILattisor;

namespace {

// Index arrays hold whole numbers within the 32-bit range (IndexArrays.h):
// anything else raises RuntimeError, never a wrapped or truncated index.
using IndexArray = tarvolen_python::Int32Array;
using VertexIndices = tarvolen_python::IndexArgument<std::runtime_error, "vertexIndices">;
using Indices = tarvolen_python::IndexArgument<std::runtime_error, "indices">;
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The native state of one Python Lattisor object, which owns it alone.
struct PyLattisor {
    // Set from CreateLattisor or Clone. Both callers test the result for null before wrapping it,
    // so the bound methods dereference the pointer without a test of their own. A new way of
    // constructing the wrapper has to keep that rule.
    ILattisor* impl = nullptr;
    explicit PyLattisor(ILattisor* p) : impl(p) {}
    // A copy would hold the same pointer, and both destructors would then pass it to
    // DeleteLattisor. With copying deleted, the wrapper travels between C++ and Python inside a
    // std::unique_ptr, which is what the constructor binding and Clone return.
    PyLattisor(const PyLattisor&) = delete;
    PyLattisor& operator=(const PyLattisor&) = delete;
    ~PyLattisor() {
        // The mesh goes back through the library's own function, not through delete, so that
        // allocation and release stay on the same side. Arrays handed to Python earlier outlive
        // this call, because intArray and the definition getters copy the library's data instead
        // of pointing into it.
        if (impl) Lattisor::DeleteLattisor(impl);
        impl = nullptr;
    }
};

// Raises RuntimeError with the library's last error text, copied before
// anything else is called. Invalid UTF-8 in the text is replaced, never a
// second error.
[[noreturn]] void raiseLibrary(const PyLattisor& self) {
    // A std::string cannot be built from a null pointer, hence the test on the next line; the
    // RuntimeError is then still raised, only without a text.
    const char* text = self.impl->GetErrorMessage();
    const std::string copy = text ? text : "";
    // The "replace" handler puts U+FFFD where a byte does not decode, for instance a lone 0xE9
    // from a Latin-1 file name. reinterpret_steal takes over the new reference that the decoder
    // returns, so it is released with the object.
    py::object message = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(copy.data(), static_cast<Py_ssize_t>(copy.size()), "replace"));
    // Null means that Python itself failed, by running out of memory for example, and has set its
    // own exception. error_already_set picks that one up in place of the library's text.
    if (!message) throw py::error_already_set();
    // The message is set as a Python object and then carried through C++ by error_already_set,
    // which takes the pending exception from the interpreter. A std::runtime_error would reach
    // Python through a strict UTF-8 decoding of its text, which undoes the replacement made above.
    PyErr_SetObject(PyExc_RuntimeError, message.ptr());
    throw py::error_already_set();
}

// For library calls that return zero on success. The code itself is not passed on, only the
// library's last error text, so the check has to follow the call directly, before another call on
// the same object can change that text.
void status(const PyLattisor& self, int result) {
    if (result != 0) raiseLibrary(self);
}

// For library calls that answer with a count or an index, where 0 is a good answer (an empty set,
// the first set) and only a value below zero is a failure. It hands the value on, so it can be
// wrapped around the call: 5 comes back as 5, -1 raises.
int negative(const PyLattisor& self, int result) {
    if (result < 0) raiseLibrary(self);
    return result;
}

// NumPy counts in py::ssize_t, which is wider than int on 64-bit platforms, while the library
// takes int. 2147483647 passes; 2147483648 raises here, where a bare cast would give the library a
// negative count.
int checkedCount(py::ssize_t n, const char* name) {
    if (n > INT_MAX) throw std::runtime_error(std::string(name) + " holds more entries than the library can take");
    return static_cast<int>(n);
}

// A vector of three: one dimension of size 3.
std::array<double, 3> vector3(const DoubleArray& a, const char* name) {
    // Shapes (1, 3) and (3, 1) are refused too, though they hold three numbers. The name goes into
    // the text so that a method with several vectors, such as the circle with its centre, normal
    // and start direction, tells which of them was wrong.
    if (a.ndim() != 1 || a.shape(0) != 3) throw std::runtime_error(std::string(name) + " must be shape (3,)");
    // DoubleArray is C-ordered and converts on the way in, so a list, an integer array or a
    // strided slice has become three consecutive doubles by now and plain indexing is enough.
    const double* p = a.data();
    return {p[0], p[1], p[2]};
}

// A point list: two dimensions, the second of size 3.
std::vector<double> pointList(const DoubleArray& a, const char* name) {
    if (a.ndim() != 2 || a.shape(1) != 3) throw std::runtime_error(std::string(name) + " must be shape (N, 3)");
    // The row count is checked and then dropped: it guarantees that the caller's division of the
    // vector's size by 3 fits into an int.
    checkedCount(a.shape(0), name);
    // Row-major order puts x, y, z of a point next to each other, which is the layout handed to
    // the library. An array of shape (0, 3) passes the shape test and gives an empty vector.
    return std::vector<double>(a.data(), a.data() + a.size());
}

// An optional index list: None, or anything NumPy turns into a 1-D array of
// indices (NumPy's own exception propagates when it cannot).
struct OptionalIndices {
    // Holds the reference that keeps the buffer behind data alive, so the struct must live until
    // the library call that reads data has returned. Returning the struct by value moves the
    // reference and leaves the buffer where it is, so data stays valid.
    IndexArray array;
    const int* data = nullptr;
    int count = 0;
};

OptionalIndices optionalIndices(const py::object& object, const char* name) {
    OptionalIndices out;
    // None keeps the null pointer and the zero count of the defaults, which the creating and
    // replacing methods pass on as an empty list of members.
    if (object.is_none()) return out;
    out.array = tarvolen_python::indexArray<std::runtime_error>(object, name);
    // A bare integer becomes an array without dimensions and is refused here, so a single member
    // has to be written as [3]. The array parameters of the vertex transformations are looser:
    // indexCount takes an array of any shape.
    if (out.array.ndim() != 1) throw std::runtime_error(std::string(name) + " must be a 1D array");
    out.count = checkedCount(out.array.shape(0), name);
    out.data = reinterpret_cast<const int*>(out.array.data());
    return out;
}

// An index array of any shape: its element count and its data in row-major order.
int indexCount(const IndexArray& a) { return checkedCount(a.size(), "the index array"); }
const int* indexData(const IndexArray& a) { return reinterpret_cast<const int*>(a.data()); }
// These two templates serve the IndexArgument wrappers (VertexIndices, Indices) by passing on the
// array inside. For a plain IndexArray the compiler prefers the non-template functions above, so
// the forwarding ends there and does not call itself.
template <class Argument>
int indexCount(const Argument& a) { return indexCount(a.array); }
template <class Argument>
const int* indexData(const Argument& a) { return indexData(a.array); }

// A Python list converted item by item (a cast error is a RuntimeError).
template <class T>
std::vector<T> listOf(const py::list& list) {
    std::vector<T> out;
    out.reserve(list.size());
    // A wrong item stops the conversion before the library has been called, so the mesh is
    // unchanged. The result is the method's own copy; the caller's list is read and not kept.
    for (const py::handle item : list) out.push_back(item.cast<T>());
    // With the size checked here, the static_cast<int> on the vector's size() at the calling
    // places cannot wrap.
    checkedCount(static_cast<py::ssize_t>(out.size()), "the list");
    return out;
}

// Copies library data into an array that Python owns. The result therefore stays as it was when
// the mesh is edited, cleared or deleted later, and writing into it does not touch the mesh.
py::array_t<std::int32_t> intArray(const int* p, int n) {
    py::array_t<std::int32_t> a(n);  // a negative count fails in NumPy
    // For n = 0 the source may be a null pointer, as in intArray(nullptr, 0), which must not reach
    // memcpy. The result is then an empty one-dimensional int32 array, not None.
    if (n > 0) std::memcpy(a.mutable_data(), p, sizeof(std::int32_t) * static_cast<std::size_t>(n));
    return a;
}

// A kind's set members: a negative count or a missing array is the library's failure.
py::array_t<std::int32_t> members(const PyLattisor& self, int count, const int* (ILattisor::*get)(int) const, int set) {
    // The caller has already made the counting call while evaluating the arguments, so a negative
    // count is tested before the getter is tried, while the library's text still belongs to the
    // counting call.
    negative(self, count);
    // An empty set returns before the getter is asked. That makes the null test below unambiguous:
    // with members to report, a missing array can only be a failure.
    if (count == 0) return intArray(nullptr, 0);
    // The parentheses are needed because the call operator binds tighter than ->*. The pointer to
    // member lets lines, surfaces and volumes share this function.
    const int* p = (self.impl->*get)(set);
    if (!p) raiseLibrary(self);
    return intArray(p, count);
}

// Distinct vertices of a line, surface or volume set into a new array.
py::array_t<std::int32_t> setVertices(const PyLattisor& self, int count,
                                      int (ILattisor::*fill)(int, int*, int) const, int set) {
    // The count has to be tested before it becomes the array's length.
    negative(self, count);
    py::array_t<std::int32_t> a(count);
    // The library writes straight into the new array's buffer and is told its capacity, the same
    // count it reported. The number it returns is tested for its sign only; the array keeps the
    // length count.
    negative(self, (self.impl->*fill)(set, reinterpret_cast<int*>(a.mutable_data()), count));
    return a;
}

// std::string may hold zero characters but the library receives c_str(), which ends at the first
// one: "a\0b" would write a file named "a". This refusal is a ValueError, as py::value_error maps
// to it, and comes before any file is touched.
std::string checkedFilename(const std::string& filename) {
    if (filename.find('\0') != std::string::npos) throw py::value_error("filename holds a zero character");
    return filename;
}

py::array_t<std::int32_t> setsForElement(const PyLattisor& self,
                                         int (ILattisor::*query)(int, const int**, int*) const, int index) {
    // Both are filled in by the query. sets points into library memory, so it is copied into a new
    // array before control returns to Python and the mesh can change.
    const int* sets = nullptr;
    int count = 0;
    status(self, (self.impl->*query)(index, &sets, &count));
    // An element that belongs to no set gives an empty array and no error, since the query reports
    // success with a count of zero.
    return intArray(count > 0 ? sets : nullptr, count);
}

// The query returns two library arrays in CSR form: offsets, with one entry more than there are
// elements, and the set indices strung together. The number function must count the same kind of
// element as the query, because it supplies the length of offsets.
py::tuple setsMap(const PyLattisor& self, int (ILattisor::*query)(const int**, const int**) const,
                  int (ILattisor::*number)() const) {
    const int* offsets = nullptr;
    const int* sets = nullptr;
    status(self, (self.impl->*query)(&offsets, &sets));
    // Neither array comes with its length, so both lengths are derived. With three elements in
    // two, none and one sets, offsets is 0, 2, 2, 3: n is 3, offsets is copied as n + 1 = 4
    // entries, and its last entry gives m = 3 set indices.
    const int n = (self.impl->*number)();
    const int m = offsets ? offsets[n] : 0;
    // A missing array becomes an empty one, so Python can rely on receiving two arrays.
    return py::make_tuple(offsets ? intArray(offsets, n + 1) : intArray(nullptr, 0),
                          sets ? intArray(sets, m) : intArray(nullptr, 0));
}

py::tuple faceAt(const PyLattisor& self, int setIndex, int position) {
    // The element query goes first because its sign is what tells a bad set or position. The two
    // queries after it are not tested and rely on the same pair of indices having been accepted
    // here.
    const int element = negative(self, self.impl->GetFaceSetFaceElement(setIndex, position));
    const int number = self.impl->GetFaceSetFaceNumber(setIndex, position);
    const int source = self.impl->GetFaceSetFaceSource(setIndex, position);
    // The source leaves as a FaceItemSource member, the element index and the face number as plain
    // integers. The cast needs that enumeration to be registered with pybind11, which the end of
    // the module does before a method can be called.
    return py::make_tuple(py::cast(static_cast<Lattisor::FACE_ITEM_SOURCE>(source)), element, number);
}

// Set names for ExportToMSH: a sequence of str, bytes or None, one per set.
std::vector<std::string> names(const py::object& object, const char* name, int sets, std::vector<const char*>& pointers) {
    // The strings returned here own the characters that pointers refers to, so the caller has to
    // keep both until the export is over.
    std::vector<std::string> texts;
    // None leaves pointers empty, which the export turns into a null field. That is different from
    // a list holding None entries, which has one pointer per set.
    pointers.clear();
    if (object.is_none()) return texts;
    if (!PySequence_Check(object.ptr()))
        throw py::type_error("Object of type '" + std::string(Py_TYPE(object.ptr())->tp_name) +
                             "' is not an instance of 'sequence'");
    const py::sequence seq = py::reinterpret_borrow<py::sequence>(object);
    // Records which items were None. Both None and an empty name end up as an empty string in
    // texts, and only this flag tells them apart when the pointers are made.
    std::vector<bool> present;
    for (const py::handle item : seq) {
        present.push_back(!item.is_none());
        texts.push_back(item.is_none() ? std::string() : item.cast<std::string>());
    }
    // The library gets the array without a length and goes by its own number of sets, so a list
    // that is too short would be read past its end. An empty list fits only a mesh without sets of
    // that kind.
    if (static_cast<int>(texts.size()) != sets)
        throw std::runtime_error(std::string(name) + " has " + std::to_string(texts.size()) + " names for " +
                                 std::to_string(sets) + " sets");
    // The pointers are taken after the last push_back: growing the vector moves the strings, and a
    // short string keeps its characters inside itself, so an earlier c_str() would dangle. For
    // ["a", None, "c"] the result is a pointer to "a", a null pointer and a pointer to "c".
    for (std::size_t i = 0; i < texts.size(); ++i) pointers.push_back(present[i] ? texts[i].c_str() : nullptr);
    return texts;
}

// Checks that there is exactly one tag per element, since the library receives the tags without a
// length. The element's index is thus its position in the array; whether the numbers are positive
// and unique is left to the export itself.
IndexArray tags(const py::object& object, const char* name, int elements) {
    IndexArray a = tarvolen_python::indexArray<std::runtime_error>(object, name);
    if (a.ndim() != 1 || a.shape(0) != elements)
        throw std::runtime_error(std::string(name) + " must be a 1D array with one tag per element (" +
                                 std::to_string(elements) + ")");
    return a;
}

// Create<Kind>ElementSet and Set<Kind>ElementSetElements, alike for the
// four kinds: the members as an optional index list named after the kind.
void defineSetCreation(py::class_<PyLattisor>& cls, const std::string& K, int (ILattisor::*create)(const int*, int),
                       int (ILattisor::*replace)(int, const int*, int)) {
    using Self = PyLattisor;
    // Only the first letter changes: for "Vertex", 'V' - 'A' + 'a' is 'v', and the parameter
    // becomes vertexIndices. K must therefore begin with a capital letter from A to Z.
    std::string w = K;
    w[0] = static_cast<char>(w[0] - 'A' + 'a');
    const std::string indices = w + "Indices";
    // The names, the keyword and the docstring are built in temporaries that end with this
    // statement. pybind11 copies these strings when it registers a function, so nothing refers to
    // them later; the lambda captures indices by value for the same reason.
    cls.def(
        ("Create" + K + "ElementSet").c_str(),
        [create, indices](Self& s, const py::object& list) {
            // members owns the converted array and stays in scope through the library call below
            // it, which reads members.data.
            const OptionalIndices members = optionalIndices(list, indices.c_str());
            // A refused set (a member that does not exist, say) is an error,
            // never a -1 that later calls would take for "all elements".
            return negative(s, (s.impl->*create)(members.data, members.count));
        },
        py::arg(indices.c_str()) = py::none(),
        ("Create a new " + w + " element set, optionally populated with initial data.\n\nArgs:\n    " + indices +
         " (numpy.ndarray, optional): Initial members (None: an empty set)\n\nReturns:\n    int: Index of the new "
         "set\n\nRaises:\n    RuntimeError: If a member does not exist or the set cannot be made")
            .c_str());
    // Replacing works on an existing index, so it returns nothing and the set keeps its place in
    // the numbering. Omitting the list empties the set, as None is the default.
    cls.def(
        ("Set" + K + "ElementSetElements").c_str(),
        [replace, indices](Self& s, int set, const py::object& list) {
            const OptionalIndices members = optionalIndices(list, indices.c_str());
            status(s, (s.impl->*replace)(set, members.data, members.count));
        },
        py::arg("setIndex"), py::arg(indices.c_str()) = py::none(),
        ("Replace the contents of an existing " + w + " element set.\n\nArgs:\n    setIndex (int): " + K +
         " element set\n    " + indices +
         " (numpy.ndarray, optional): The new members (None: empty the set)\n\nRaises:\n    RuntimeError: If the "
         "operation fails")
            .c_str());
}

// The methods that surfaces and volumes have alike, from the count of
// elements to the replacement of a set's members, in the class's order.
struct KindMethods {
    // The strings up to definitionValues only build method names and docstrings. Kind and kind
    // must be the same word in its two spellings, as the first goes into names such as
    // GetNumberOfSurfaceElements and the second into the running text.
    const char* Kind;               // "Surface", "Volume"
    const char* kind;               // "surface", "volume"
    const char* countDoc;           // first line of the element count's docstring
    const char* typeWords;          // what the type query tells apart
    const char* typeValues;         // its values
    const char* definitionValues;   // what a definition holds by type
    // Compared with the type query's answer before that answer is used as a position in
    // cornersByType; a match is treated as a failed query.
    int noType;                     // the type query's answer for no element
    // Read at the position given by the type number, so the order must follow the library's type
    // values: {3, 4} for triangle 0 and quadrilateral 1, {8, 6, 4} for brick 0, wedge 1 and
    // tetrahedron 2. A new element type needs its entry here before its definition can be read.
    std::vector<int> cornersByType;
    // From here on the fields are pointers to ILattisor members, filled by position. Several have
    // the same signature (type, inSet and vertexCount; count and sets; definition and members), so
    // two of them swapped in the initializer would compile and answer the wrong question.
    int (ILattisor::*count)() const;
    int (ILattisor::*type)(int) const;
    const int* (ILattisor::*definition)(int) const;
    int (ILattisor::*sets)() const;
    int (ILattisor::*inSet)(int) const;
    const int* (ILattisor::*members)(int) const;
    int (ILattisor::*vertexCount)(int) const;
    int (ILattisor::*vertices)(int, int*, int) const;
    int (ILattisor::*erase)(int);
    int (ILattisor::*create)(const int*, int);
    int (ILattisor::*replace)(int, const int*, int);
};

// Registers one family of methods by pasting the kind's name into fixed patterns and calling the
// library through the pointers of k. The lambdas capture k by value, because the struct given by
// the module is a temporary that is gone when a method is first called.
void defineKindMethods(py::class_<PyLattisor>& cls, const KindMethods& k) {
    using Self = PyLattisor;
    const std::string K = k.Kind, w = k.kind;
    const std::string raises = "\n\nRaises:\n    RuntimeError: If the operation fails";
    const std::string setArg = "\n\nArgs:\n    setIndex (int): " + K + " element set";
    // Plain counts are returned without a test, while the counts that take a set index go through
    // negative(), since only those can be given a wrong index.
    cls.def(("GetNumberOf" + K + "Elements").c_str(), [k](Self& s) { return (s.impl->*k.count)(); },
            (std::string(k.countDoc) + "\n\nReturns:\n    int: Number of " + w + " elements").c_str());
    // Shared by the type method and the definition method, so that a bad element index fails in
    // the same way in both, with the library's text.
    auto typeOf = [k](Self& s, int e) {
        const int type = (s.impl->*k.type)(e);
        if (type == k.noType) raiseLibrary(s);
        return type;
    };
    cls.def(("Get" + K + "ElementType").c_str(), typeOf, py::arg("elemIndex"),
            ("Get the type of a " + w + " element " + k.typeWords + ".\n\nArgs:\n    elemIndex (int): " + K +
             " element\n\nReturns:\n    int: " + k.typeValues + raises)
                .c_str());
    cls.def(
        ("Get" + K + "ElementDefinition").c_str(),
        [k, typeOf](Self& s, int e) {
            // The type is needed first: the definition pointer does not say how many vertices it
            // covers. For a wedge typeOf gives 1, cornersByType holds 6 there, and six indices are
            // copied.
            const int type = typeOf(s, e);
            const int* p = (s.impl->*k.definition)(e);
            // Tested after the type has been accepted, and before intArray reads from the pointer.
            if (!p) raiseLibrary(s);
            return intArray(p, k.cornersByType[static_cast<std::size_t>(type)]);
        },
        py::arg("elemIndex"),
        ("Get the vertex indices for a specific " + w + " element.\n\nArgs:\n    elemIndex (int): " + K +
         " element\n\nReturns:\n    numpy.ndarray: int32 array of " + k.definitionValues + raises)
            .c_str());
    cls.def(("GetNumberOf" + K + "ElementSets").c_str(), [k](Self& s) { return (s.impl->*k.sets)(); },
            ("Get the number of " + w + " element sets.\n\nReturns:\n    int: Number of " + w + " element sets")
                .c_str());
    // A set without elements answers 0; a set index the library refuses raises instead of coming
    // back as a negative number.
    cls.def(("GetNumberOf" + K + "ElementsInSet").c_str(),
            [k](Self& s, int set) { return negative(s, (s.impl->*k.inSet)(set)); }, py::arg("setIndex"),
            ("Get the number of " + w + " elements in a " + w + " element set." + setArg +
             "\n\nReturns:\n    int: Number of " + w + " elements in the set" + raises)
                .c_str());
    // The count call is an argument of members(), so it runs before the getter does, which is the
    // order members() depends on.
    cls.def(("Get" + K + "ElementSetElements").c_str(),
            [k](Self& s, int set) { return members(s, (s.impl->*k.inSet)(set), k.members, set); },
            py::arg("setIndex"),
            ("Get a " + w + " element set by index." + setArg + "\n\nReturns:\n    numpy.ndarray: int32 array of the set's " +
             w + " element indices" + raises)
                .c_str());
    cls.def(("GetNumberOfVertexElementsIn" + K + "ElementSet").c_str(),
            [k](Self& s, int set) { return negative(s, (s.impl->*k.vertexCount)(set)); }, py::arg("setIndex"),
            ("Get the number of unique vertex elements from a " + w + " element set." + setArg +
             "\n\nReturns:\n    int: Number of distinct vertex elements the set's elements use" + raises)
                .c_str());
    // Two library calls work together here: the first says how many distinct vertices there are,
    // the second fills an array of that size. Nothing may change the mesh in between, and the
    // interpreter lock, held throughout, keeps other Python threads from doing so.
    cls.def(("GetVertexElementsFrom" + K + "ElementSet").c_str(),
            [k](Self& s, int set) { return setVertices(s, (s.impl->*k.vertexCount)(set), k.vertices, set); },
            py::arg("setIndex"),
            ("Get unique vertex indices from a " + w + " element set." + setArg +
             "\n\nReturns:\n    numpy.ndarray: int32 array of those vertex indices" + raises)
                .c_str());
    // Calling it without an argument means -1 and so applies to the whole mesh, not to an empty
    // selection.
    cls.def(("Delete" + K + "Elements").c_str(), [k](Self& s, int set) { status(s, (s.impl->*k.erase)(set)); },
            py::arg("setIndex") = -1,
            ("Deletes all " + w + " elements (or of given set) that are not used by upper level elements." +
             "\n\nArgs:\n    setIndex (int): " + K + " element set whose elements are deleted, -1 for all " + w +
             " elements" + raises)
                .c_str());
    // Adds the creating and replacing methods last, which completes the family. Vertices and lines
    // call defineSetCreation directly, because their other methods are written out one by one.
    defineSetCreation(cls, k.Kind, k.create, k.replace);
}

}  // namespace

PYBIND11_MODULE(LattisorPython, m) {
    m.doc() = "Python bindings of Lattisor (the ILattisor C++ interface, through pybind11)";
    // The version of this build of the modules (getVersion: the library's own).
    m.attr("__version__") = TARVOLEN_VERSION;

    // The library's text is copied into a std::string, which reaches Python as str.
    m.def("getVersion", [] { return std::string(Lattisor::GetLattisorVersion()); }, "Get Lattisor version");
    m.def("getSubversion", [] { return std::string(Lattisor::GetLattisorSubversion()); }, "Get Lattisor subversion");
    m.def(
        "getBuildDate",
        [] {
            // Room for the eight characters of YYYYMMDD and the terminating zero. The buffer is
            // zeroed first, so the conversion to std::string finds an end even after a shorter
            // text.
            char buffer[9] = {};
            Lattisor::GetLattisorBuildDate(buffer);
            return std::string(buffer);
        },
        "Get Lattisor build date (YYYYMMDD)");

    py::class_<PyLattisor> cls(m, "Lattisor", R"(Parametric lattisor for aerospace structures.

Supports context manager protocol for automatic cleanup:
    with Lattisor() as mesh:
        mesh.AddVertexElement(0.0, 0.0, 0.0)

Every failing call raises RuntimeError with the library's text (GetErrorMessage). Coordinates are
kept in double precision and have no units of their own: use the length unit of the model (the
solver and the panel method take any consistent set of units). Angles are in radians, except the
angle of RotateVertexElements, which is in degrees. Face sets
number the faces of an element from 1 (ZeltoCorePython's addPressure numbers them from 0).
)");
    using Self = PyLattisor;
    // The factory returns a std::unique_ptr, the holder pybind11 uses for this class by default,
    // so ownership of the native object passes to the Python object. A null result gets a fixed
    // text, because there is no object yet that could be asked for an error message.
    cls.def(py::init([] {
                ILattisor* impl = Lattisor::CreateLattisor();
                if (!impl) throw std::runtime_error("Lattisor::CreateLattisor failed");
                return std::make_unique<PyLattisor>(impl);
            }),
            "Create a new Lattisor instance.");
    // Takes and returns the Python object itself, so the name bound by "as" is the same object and
    // not a second wrapper.
    cls.def("__enter__", [](py::object self) { return self; });
    // Returns None, which Python reads as false, so an exception raised inside the with block goes
    // on to the caller. The native mesh is not released here but in the destructor of PyLattisor,
    // when the last reference to the Python object goes.
    cls.def("__exit__", [](Self&, const py::object&, const py::object&, const py::object&) {});

    // ---- Vertex elements -------------------------------------------------------------------

    cls.def(
        "ReserveVertexElements", [](Self& s, int count) { status(s, s.impl->ReserveVertexElements(count)); },
        py::arg("count"), R"(Reserve memory for a number of vertex elements to optimize performance.

Args:
    count (int): Number of vertex elements to reserve

Raises:
    RuntimeError: If the operation fails)");
    // The library call reports only success, so the index is worked out from the count: with 10
    // vertices before the call there are 11 after it, and the new one is 10. The same pattern
    // serves the other methods that append an element or a set.
    cls.def(
        "AddVertexElement",
        [](Self& s, double x, double y, double z) {
            status(s, s.impl->AddVertexElement(x, y, z));
            // Must come after status(): following a refused call the count is unchanged, and count
            // - 1 would name an older vertex.
            return s.impl->GetNumberOfVertexElements() - 1;
        },
        py::arg("x"), py::arg("y"), py::arg("z"), R"(Add a vertex and return its index.

Args:
    x (float): X coordinate
    y (float): Y coordinate
    z (float): Z coordinate

Returns:
    int: Index of the new vertex element

Raises:
    RuntimeError: If the operation fails)");
    // Elements refer to vertices by index, so those that use this vertex follow its new position
    // without being touched.
    cls.def(
        "ModifyVertexElement",
        [](Self& s, int index, double x, double y, double z) { status(s, s.impl->ModifyVertexElement(index, x, y, z)); },
        py::arg("index"), py::arg("x"), py::arg("y"), py::arg("z"), R"(Modify an existing vertex element.

Args:
    index (int): Index of the vertex element
    x (float): New X coordinate
    y (float): New Y coordinate
    z (float): New Z coordinate

Raises:
    RuntimeError: If the operation fails)");
    // Two overloads share this name, and pybind11 tries them in the order of registration. An
    // integer in the last place, or nothing there, selects this one and means a vertex element
    // set; an array or list of vertices does not convert to int and falls through to the next
    // overload.
    cls.def(
        "ScaleVertexElements",
        [](Self& s, double sx, double sy, double sz, double ox, double oy, double oz, int set) {
            status(s, s.impl->ScaleVertexElements(sx, sy, sz, ox, oy, oz, set));
        },
        py::arg("scaleX"), py::arg("scaleY"), py::arg("scaleZ"), py::arg("originX") = 0.0, py::arg("originY") = 0.0,
        py::arg("originZ") = 0.0, py::arg("vertexElementSet") = -1, R"(Scale vertex elements in a set.

Args:
    scaleX (float): Scale factor along X
    scaleY (float): Scale factor along Y
    scaleZ (float): Scale factor along Z
    originX (float): X of the centre of scaling
    originY (float): Y of the centre of scaling
    originZ (float): Z of the centre of scaling
    vertexElementSet (int): Vertex element set to scale, -1 for all vertices

Raises:
    RuntimeError: If the operation fails)");
    // The overload for a list of vertices. Its origin has no defaults, so the three coordinates
    // must be given here even when they are zero, whereas the overload above can leave them out.
    cls.def(
        "ScaleVertexElements",
        [](Self& s, double sx, double sy, double sz, double ox, double oy, double oz, const VertexIndices& v) {
            // indexData points into the array held by the argument v, which lives until the method
            // returns. Fractions, booleans and values beyond 32 bits have been refused during the
            // conversion of the argument, before this body runs.
            status(s, s.impl->ScaleVertexElements(sx, sy, sz, ox, oy, oz, indexData(v), indexCount(v)));
        },
        py::arg("scaleX"), py::arg("scaleY"), py::arg("scaleZ"), py::arg("originX"), py::arg("originY"),
        py::arg("originZ"), py::arg("vertexIndices"),
        R"(Scale the given vertex elements about an origin, in place (elements referencing them follow).

Args:
    scaleX (float): Scale factor along X
    scaleY (float): Scale factor along Y
    scaleZ (float): Scale factor along Z
    originX (float): X of the centre of scaling
    originY (float): Y of the centre of scaling
    originZ (float): Z of the centre of scaling
    vertexIndices (numpy.ndarray): Vertex element indices (a vertex listed twice is scaled once)

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "TranslateVertexElements",
        [](Self& s, double tx, double ty, double tz, const VertexIndices& v) {
            status(s, s.impl->TranslateVertexElements(tx, ty, tz, indexData(v), indexCount(v)));
        },
        py::arg("translateX"), py::arg("translateY"), py::arg("translateZ"), py::arg("vertexIndices"),
        R"(Translate the given vertex elements, in place (elements referencing them follow).

Args:
    translateX (float): Offset along X
    translateY (float): Offset along Y
    translateZ (float): Offset along Z
    vertexIndices (numpy.ndarray): Vertex element indices (duplicates moved once)

Raises:
    RuntimeError: If the operation fails)");
    // py_ carries an underscore because py is the namespace alias of pybind11 in this file. The
    // angle is handed over without conversion, so a value in radians would be taken as degrees: pi
    // turns by about 3.14 degrees, not by half a turn.
    cls.def(
        "RotateVertexElements",
        [](Self& s, double px, double py_, double pz, double dx, double dy, double dz, double angle,
           const VertexIndices& v) {
            status(s, s.impl->RotateVertexElements(px, py_, pz, dx, dy, dz, angle, indexData(v), indexCount(v)));
        },
        py::arg("axisPointX"), py::arg("axisPointY"), py::arg("axisPointZ"), py::arg("axisDirX"), py::arg("axisDirY"),
        py::arg("axisDirZ"), py::arg("angle"), py::arg("vertexIndices"),
        R"(Rotate the given vertex elements about an axis, in place (right-hand rule). The angle is in
degrees, unlike the other angles of this class and of VoranCorePython, which are in radians.

Args:
    axisPointX (float): X of a point of the axis
    axisPointY (float): Y of a point of the axis
    axisPointZ (float): Z of a point of the axis
    axisDirX (float): X of the axis direction
    axisDirY (float): Y of the axis direction
    axisDirZ (float): Z of the axis direction
    angle (float): Angle in degrees, by the right-hand rule
    vertexIndices (numpy.ndarray): Vertex element indices (duplicates rotated once)

Raises:
    RuntimeError: If the operation fails)");
    // The origin may be any point of the plane. Orientation is not repaired here: a mirrored
    // triangle keeps its vertex order and so its normal flips relative to the mirrored shape,
    // which is why the set methods named in the docstring exist.
    cls.def(
        "MirrorVertexElements",
        [](Self& s, double ox, double oy, double oz, double nx, double ny, double nz, const VertexIndices& v) {
            status(s, s.impl->MirrorVertexElements(ox, oy, oz, nx, ny, nz, indexData(v), indexCount(v)));
        },
        py::arg("planeOriginX"), py::arg("planeOriginY"), py::arg("planeOriginZ"), py::arg("planeNormalX"),
        py::arg("planeNormalY"), py::arg("planeNormalZ"), py::arg("vertexIndices"),
        R"(Mirror the given vertex elements across a plane, in place. Only positions change;
use MirrorSurfaceElementSet / MirrorVolumeElementSet to keep element orientation.

Args:
    planeOriginX (float): X of a point of the plane
    planeOriginY (float): Y of a point of the plane
    planeOriginZ (float): Z of a point of the plane
    planeNormalX (float): X of the plane normal
    planeNormalY (float): Y of the plane normal
    planeNormalZ (float): Z of the plane normal
    vertexIndices (numpy.ndarray): Vertex element indices (duplicates mirrored once)

Raises:
    RuntimeError: If the operation fails)");
    // The new set is appended, so its index is the number of sets after the call minus one. With 3
    // sets before, the copy is set 3.
    cls.def(
        "CopyVertexElementSet",
        [](Self& s, int set) {
            status(s, s.impl->CopyVertexElementSet(set));
            return s.impl->GetNumberOfVertexElementSets() - 1;
        },
        py::arg("setIndex"), R"(Copy a vertex element set (vertices duplicated) into a new vertex element set.

Args:
    setIndex (int): Vertex element set to copy

Returns:
    int: Index of the new vertex element set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "MergeCoincidentVertexElements",
        [](Self& s, double distance, int set) {
            // The last two arguments are fixed to null and zero, so from Python the merge can be
            // narrowed by a set but not by a list of vertices. The returned 0 is a constant: a
            // failure raises, and the number carries no information.
            status(s, s.impl->MergeCoincidentVertexElements(distance, set, nullptr, 0));
            return 0;
        },
        py::arg("mergeDistance"), py::arg("vertexElementSetIndex") = -1,
        R"(Merge vertices that are closer than mergeDistance into a single vertex.

Args:
    mergeDistance (float): Largest distance at which vertices count as coincident
    vertexElementSetIndex (int): Vertex element set to which merging is restricted, -1 for all

Returns:
    int: 0

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "GetNumberOfVertexElements", [](Self& s) { return s.impl->GetNumberOfVertexElements(); },
        R"(Get the number of vertex elements.

Returns:
    int: Number of vertex elements)");
    cls.def(
        "GetVertexElementsDefinition",
        [](Self& s) {
            // The count supplies the number of rows, as the library's pointer comes without one.
            const int n = s.impl->GetNumberOfVertexElements();
            const double* p = s.impl->GetVertexElementsDefinition();
            py::array_t<double> a({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(3)});
            // One block copy is enough because both sides hold x, y, z of consecutive vertices as
            // doubles: 3 * 8 = 24 bytes per vertex. The array is a snapshot, so editing it does
            // not move vertices; ModifyVertexElement does that.
            if (n > 0 && p) std::memcpy(a.mutable_data(), p, sizeof(double) * 3 * static_cast<std::size_t>(n));
            return a;
        },
        R"(Get all vertices as a NumPy array.

Returns:
    numpy.ndarray: float64 array of shape (N, 3), x, y, z of every vertex)");
    cls.def(
        "GetNumberOfVertexElementSets", [](Self& s) { return s.impl->GetNumberOfVertexElementSets(); },
        R"(Get the number of vertex element sets.

Returns:
    int: Number of vertex element sets)");
    cls.def(
        "GetNumberOfVertexElementsInSet",
        [](Self& s, int set) { return negative(s, s.impl->GetNumberOfVertexElementsInSet(set)); },
        py::arg("setIndex"), R"(Get the number of vertex elements in a set.

Args:
    setIndex (int): Vertex element set

Returns:
    int: Number of vertex elements in the set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "GetVertexElementSetElements",
        [](Self& s, int set) {
            // Same rule as members(), in another order: here the getter is called even for an
            // empty set, so a null pointer counts as a failure only when there are members to
            // read.
            const int n = negative(s, s.impl->GetNumberOfVertexElementsInSet(set));
            const int* p = s.impl->GetVertexElementSetElements(set);
            // A count without data is never read.
            if (n > 0 && !p) raiseLibrary(s);
            return intArray(p, n);
        },
        py::arg("setIndex"), R"(Returns vertex element set indexes as a NumPy array.

Args:
    setIndex (int): Vertex element set

Returns:
    numpy.ndarray: int32 array of the set's vertex element indices

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "GetNumberOfVertexElementsFromLineElementSet",
        [](Self& s, int set) { return negative(s, s.impl->GetNumberOfVertexElementsFromLineElementSet(set)); },
        py::arg("setIndex"), R"(Get the number of unique vertex elements from a line element set.

Args:
    setIndex (int): Line element set

Returns:
    int: Number of distinct vertices its line elements use

Raises:
    RuntimeError: If the operation fails)");
    // The number of distinct vertices comes first and sizes the array that setVertices lets the
    // library fill. The pointer to member must belong to the same kind of set as the counting call
    // beside it.
    cls.def(
        "GetVertexElementsFromLineElementSet",
        [](Self& s, int set) {
            return setVertices(s, s.impl->GetNumberOfVertexElementsFromLineElementSet(set),
                               &ILattisor::GetVertexElementsFromLineElementSet, set);
        },
        py::arg("setIndex"), R"(Get unique vertex indices from a line element set.

Args:
    setIndex (int): Line element set

Returns:
    numpy.ndarray: int32 array of the distinct vertices its line elements use

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "DeleteVertexElements", [](Self& s, int set) { status(s, s.impl->DeleteVertexElements(set)); },
        py::arg("setIndex") = -1,
        R"(Deletes all vertex elements (or of given set) that are not used by upper level elements.

Args:
    setIndex (int): Vertex element set whose vertices are candidates, -1 for all vertices

Raises:
    RuntimeError: If the operation fails)");
    // Yields CreateVertexElementSet and SetVertexElementSetElements with the parameter
    // vertexIndices.
    defineSetCreation(cls, "Vertex", &ILattisor::CreateVertexElementSet, &ILattisor::SetVertexElementSetElements);

    // ---- Line elements and surfaces from line sets ------------------------------------------

    cls.def(
        "CreateLineElementSetFromVertexExtrusion",
        [](Self& s, int vertex, const DoubleArray& dir, double length, int divisions, int distribution, double ratio) {
            // The shape is checked before the library is called, so a bad direction leaves the
            // mesh as it was. d is a local copy whose data() stays valid for the whole call.
            const auto d = vector3(dir, "dir");
            status(s, s.impl->CreateLineElementSetFromVertexExtrusion(vertex, d.data(), length, divisions,
                                                                       distribution, ratio));
            return s.impl->GetNumberOfLineElementSets() - 1;
        },
        py::arg("vertexIndex"), py::arg("dir"), py::arg("length"), py::arg("divisions"), py::arg("distribution") = 0,
        py::arg("ratio") = 1.0, R"(Create a line element set by extruding a vertex along a direction.

Args:
    vertexIndex (int): Vertex to extrude
    dir (numpy.ndarray): Direction, shape (3,)
    length (float): Length along the direction
    divisions (int): Number of line elements
    distribution (int): Spacing law (Distribution), default Uniform
    ratio (float): Ratio of the distribution

Returns:
    int: Index of the new line element set

Raises:
    RuntimeError: If the operation fails)");
    // distribution is an int parameter in these methods; a Distribution member can be passed as
    // well, since pybind11's enumerations offer __index__. The default is a plain 0 because a
    // default of the enumeration's own type needs that type registered beforehand, and it is
    // registered only at the end of the module.
    cls.def(
        "CreateLineElementSetFromVertexRevolve",
        [](Self& s, int vertex, const DoubleArray& axisPoint, const DoubleArray& axisDir, double angle, int divisions,
           int distribution, double ratio) {
            // Point and direction are checked one after the other, each under its Python name.
            // Nothing normalizes the direction here; it reaches the library as given.
            const auto p = vector3(axisPoint, "axisPoint");
            const auto d = vector3(axisDir, "axisDir");
            status(s, s.impl->CreateLineElementSetFromVertexRevolve(vertex, p.data(), d.data(), angle, divisions,
                                                                     distribution, ratio));
            return s.impl->GetNumberOfLineElementSets() - 1;
        },
        py::arg("vertexIndex"), py::arg("axisPoint"), py::arg("axisDir"), py::arg("angle"), py::arg("divisions"),
        py::arg("distribution") = 0, py::arg("ratio") = 1.0,
        R"(Revolves a vertex about an axis, creating an arc of line elements that starts at the vertex.
Every further node is a new vertex; a full turn (2*pi) ends in a vertex coincident with, not
merged into, the starting one, which MergeCoincidentVertexElements closes into a ring; the new
line set is the last one.

Args:
    vertexIndex (int): Vertex to revolve (not on the axis)
    axisPoint (numpy.ndarray): A point of the axis, shape (3,)
    axisDir (numpy.ndarray): Axis direction (right-hand rule), shape (3,)
    angle (float): Angle in radians
    divisions (int): Number of line elements around the axis
    distribution (int): Spacing law (Distribution)
    ratio (float): Ratio of the distribution

Returns:
    int: Index of the new line element set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "CreateLineElementSetFromSpline",
        [](Self& s, const DoubleArray& controlPoints, int numLines, int distribution, double ratio, int startAxis,
           double startValue, int endAxis, double endValue, int segmentIndex, int splineType) {
            const std::vector<double> points = pointList(controlPoints, "controlPoints");
            // The list is flat, three numbers per point: an array of shape (5, 3) has 15 values
            // and gives n = 5.
            const int n = static_cast<int>(points.size() / 3);
            // An empty list is passed as a null pointer with n = 0, so the library decides about
            // it and its text explains the refusal, if there is one.
            status(s, s.impl->CreateLineElementSetFromSpline(n, n > 0 ? points.data() : nullptr, numLines,
                                                              distribution, ratio, startAxis, startValue, endAxis,
                                                              endValue, segmentIndex, splineType));
            return s.impl->GetNumberOfLineElementSets() - 1;
        },
        py::arg("controlPoints"), py::arg("numLines"), py::arg("distribution") = 0, py::arg("ratio") = 1.0,
        py::arg("startAxis") = -1, py::arg("startValue") = 0.0, py::arg("endAxis") = -1, py::arg("endValue") = 0.0,
        py::arg("segmentIndex") = 0, py::arg("splineType") = 0,
        R"(Create a line element set along a curve of the points: the cubic B-spline of them as control
points (through the first and the last point, pulled towards the others) or a curve through all
of them, as splineType chooses; every node is a new vertex.

Args:
    controlPoints (numpy.ndarray): The points, shape (N, 3)
    numLines (int): Number of line elements
    distribution (int): Spacing law (Distribution)
    ratio (float): Ratio of the distribution
    startAxis (int): Axis of the start clipping plane (0 X, 1 Y, 2 Z), -1 for none
    startValue (float): Coordinate of the start clipping plane
    endAxis (int): Axis of the end clipping plane, -1 for none
    endValue (float): Coordinate of the end clipping plane
    segmentIndex (int): Segment between the clipping crossings
    splineType (int): Curve through the points (SplineType)

Returns:
    int: Index of the new line element set

Raises:
    RuntimeError: If the operation fails)");
    // The two end vertices are existing ones, given by index, unlike the circle and the spline,
    // which start from coordinates.
    cls.def(
        "CreateLineElementSetBetweenVertices",
        [](Self& s, int v0, int v1, int divisions, int distribution, double ratio) {
            status(s, s.impl->CreateLineElementSetBetweenVertices(v0, v1, divisions, distribution, ratio));
            return s.impl->GetNumberOfLineElementSets() - 1;
        },
        py::arg("v0"), py::arg("v1"), py::arg("divisions"), py::arg("distribution") = 0, py::arg("ratio") = 1.0,
        R"(Create a line element set between two vertices.

Args:
    v0 (int): Start vertex
    v1 (int): End vertex
    divisions (int): Number of line elements
    distribution (int): Spacing law (Distribution)
    ratio (float): Ratio of the distribution

Returns:
    int: Index of the new line element set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "CreateLineElementSetFromCircle",
        [](Self& s, const DoubleArray& centerPoint, double radius, int segments, const DoubleArray& normal,
           const DoubleArray& startDirection, double startAngle, double endAngle, int distribution, double ratio) {
            // Three separate checks, so the exception names the vector with the wrong shape.
            // Whether the normal and the start direction suit each other is not examined here but
            // left to the library.
            const auto c = vector3(centerPoint, "centerPoint");
            const auto n = vector3(normal, "normal");
            const auto d = vector3(startDirection, "startDirection");
            status(s, s.impl->CreateLineElementSetFromCircle(c.data(), radius, segments, n.data(), d.data(),
                                                              startAngle, endAngle, distribution, ratio));
            return s.impl->GetNumberOfLineElementSets() - 1;
        },
        py::arg("centerPoint"), py::arg("radius"), py::arg("segments"), py::arg("normal"), py::arg("startDirection"),
        py::arg("startAngle") = 0.0, py::arg("endAngle") = 0.0, py::arg("distribution") = 0, py::arg("ratio") = 1.0,
        R"(Create a line element set forming a 3D circle or arc.
The chain is always open; a full circle ends on a vertex coincident with its first one.

Args:
    centerPoint (numpy.ndarray): Centre, shape (3,)
    radius (float): Radius
    segments (int): Number of line elements, at least 3 for a full circle
    normal (numpy.ndarray): Normal of the circle's plane, shape (3,)
    startDirection (numpy.ndarray): Direction of angle 0, shape (3,)
    startAngle (float): Start angle in radians
    endAngle (float): End angle in radians
    distribution (int): Spacing law (Distribution)
    ratio (float): Ratio of the distribution

Returns:
    int: Index of the new line element set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "ReserveLineElements", [](Self& s, int count) { status(s, s.impl->ReserveLineElements(count)); },
        py::arg("count"), R"(Reserve memory for a number of line elements to optimize performance.

Args:
    count (int): Number of line elements to reserve

Raises:
    RuntimeError: If the operation fails)");
    // Refers to two vertices that are already in the mesh, so AddVertexElement has to come first.
    // The returned index is the position in the list of lines, not in a set; a set holding the
    // line is made separately.
    cls.def(
        "AddLineElement",
        [](Self& s, int v0, int v1) {
            status(s, s.impl->AddLineElement(v0, v1));
            return s.impl->GetNumberOfLineElements() - 1;
        },
        py::arg("v0"), py::arg("v1"), R"(Add a line between two vertices and return its index.

Args:
    v0 (int): First vertex
    v1 (int): Second vertex

Returns:
    int: Index of the new line element)");
    // Only the index of the surface set is returned. To find the line sets made on the way, read
    // GetNumberOfLineElementSets before the call: with 4 sets before, an open chain and no
    // startSurfaceSet, the opposite edge is set 4 and the two side edges are sets 5 and 6, by the
    // order the docstring gives.
    cls.def(
        "CreateSurfaceElementSetFromLineExtrusion",
        [](Self& s, int lineSet, const DoubleArray& dir, double length, int divisions, int distribution, double ratio,
           int startSurfaceSet, int endSurfaceSet) {
            const auto d = vector3(dir, "dir");
            status(s, s.impl->CreateSurfaceElementSetFromLineExtrusion(lineSet, d.data(), length, divisions,
                                                                        distribution, ratio, startSurfaceSet,
                                                                        endSurfaceSet));
            return s.impl->GetNumberOfSurfaceElementSets() - 1;
        },
        py::arg("lineSetId"), py::arg("dir"), py::arg("length"), py::arg("divisions"), py::arg("distribution") = 0,
        py::arg("ratio") = 1.0, py::arg("startSurfaceSet") = -1, py::arg("endSurfaceSet") = -1,
        R"(Extrudes a line element set along a direction, thus creating a surface elements.
The new surface set is the last one; the operation also creates line element sets, in this
order: the edge opposite the starting line set, then one side edge per free end of the starting
line set (a vertex that only one of its line elements uses), none for a closed loop and two for
an open chain; with startSurfaceSet the start edge on that surface is added after the side edges.

Args:
    lineSetId (int): Line element set to extrude
    dir (numpy.ndarray): Direction, shape (3,)
    length (float): Length along the direction
    divisions (int): Number of element layers
    distribution (int): Spacing law (Distribution)
    ratio (float): Ratio of the distribution
    startSurfaceSet (int): Surface set at whose first crossing each vertex's path starts, -1 for the line set itself
    endSurfaceSet (int): Surface set at whose first crossing after the start each path ends, -1 for the full length

Raises:
    RuntimeError: If the operation fails

Returns:
    int: Index of the new surface element set)");
    // Counting the surface sets, not the line sets, is what gives the right index, since this
    // operation adds to both. The angle is in radians here, in contrast to RotateVertexElements.
    cls.def(
        "CreateSurfaceElementSetFromLineRevolve",
        [](Self& s, int lineSet, const DoubleArray& axisPoint, const DoubleArray& axisDir, double angle, int divisions,
           int distribution, double ratio) {
            const auto p = vector3(axisPoint, "axisPoint");
            const auto d = vector3(axisDir, "axisDir");
            status(s, s.impl->CreateSurfaceElementSetFromLineRevolve(lineSet, p.data(), d.data(), angle, divisions,
                                                                      distribution, ratio));
            return s.impl->GetNumberOfSurfaceElementSets() - 1;
        },
        py::arg("lineSetId"), py::arg("axisPoint"), py::arg("axisDir"), py::arg("angle"), py::arg("divisions"),
        py::arg("distribution") = 0, py::arg("ratio") = 1.0,
        R"(Revolves a line element set about an axis, creating a surface of revolution (hulls,
fuselages, nacelles). A vertex on the axis stays one vertex and the elements touching it are
triangles; the surface is always open at its ends, a full turn ending in vertices coincident
with, not merged into, those of the starting line set; the orientation follows the line
extrusion with the vertices' motion as direction, so reversing the line set or the sign of the
angle turns the normals; the new surface set is the last one; the operation also creates line
element sets, in this order: the profile at the end angle, then one arc per free end off the axis.

Args:
    lineSetId (int): Line element set to revolve
    axisPoint (numpy.ndarray): A point of the axis, shape (3,)
    axisDir (numpy.ndarray): Axis direction (right-hand rule), shape (3,)
    angle (float): Angle in radians
    divisions (int): Number of element layers around the axis
    distribution (int): Spacing law (Distribution)
    ratio (float): Ratio of the distribution

Raises:
    RuntimeError: If the operation fails

Returns:
    int: Index of the new surface element set)");
    // Both arguments in front are line sets and both are integers, so exchanging section and path
    // raises no type error in Python; the section comes first.
    cls.def(
        "CreateSurfaceElementSetFromLineSweepAlongPath",
        [](Self& s, int lineSet, int pathSet, bool rotateWithPath, bool reversePath) {
            status(s, s.impl->CreateSurfaceElementSetFromLineSweepAlongPath(lineSet, pathSet, rotateWithPath,
                                                                             reversePath));
            return s.impl->GetNumberOfSurfaceElementSets() - 1;
        },
        py::arg("lineSetId"), py::arg("pathSetId"), py::arg("rotateWithPath") = true, py::arg("reversePath") = false,
        R"(Sweeps a line element set (the section) along a path, a line element set forming one open chain.
The section is carried as if rigidly attached to the path's start, turned with the path (parallel
transport of the tangent, no twist) or only translated; one layer of quads per path element; the
path runs from the end of its chain on the side of the first vertex of its first line element, or
from the other end with reversePath; the operation also creates line element sets, in this order:
the section at the path's end, then one per free end of the section along the path; the surface
set comes last.

Args:
    lineSetId (int): The section
    pathSetId (int): The path, a line element set forming one open chain
    rotateWithPath (bool): Turn the section with the path, or only translate it
    reversePath (bool): Run the path from its other end

Returns:
    int: Index of the new surface element set

Raises:
    RuntimeError: If the operation fails)");
    // Lines and vertices of the copy are new, so moving the copy leaves the original in place. The
    // copy lies on top of the original until then, and merging coincident vertices would join the
    // two.
    cls.def(
        "CopyLineElementSet",
        [](Self& s, int set) {
            status(s, s.impl->CopyLineElementSet(set));
            return s.impl->GetNumberOfLineElementSets() - 1;
        },
        py::arg("setIndex"), R"(Copy a line element set (vertices and lines duplicated) into a new line element set.

Args:
    setIndex (int): Line element set to copy

Returns:
    int: Index of the new line element set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "MergeLineElementSets",
        [](Self& s, const py::list& sets) {
            const std::vector<int> ids = listOf<int>(sets);
            // Checked with negative() and not with status(), because this call may answer with a
            // number above zero on success. That number is not used: the index returned to Python
            // is read from the count of sets, as in the other methods.
            negative(s, s.impl->MergeLineElementSets(static_cast<int>(ids.size()), ids.data()));
            return s.impl->GetNumberOfLineElementSets() - 1;
        },
        py::arg("setIndices"), R"(Merge multiple line element sets into a single set, removing duplicates.

Args:
    setIndices (list of int): Line element sets to merge

Returns:
    int: Index of the new line element set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "GetNumberOfLineElements", [](Self& s) { return s.impl->GetNumberOfLineElements(); },
        R"(Get the number of line elements.

Returns:
    int: Number of line elements)");
    // Gives the whole table at once, two vertex indices per row, so row i is line i. For a single
    // line GetLineElementDefinition avoids copying the table.
    cls.def(
        "GetLineElementsDefinition",
        [](Self& s) {
            const int n = s.impl->GetNumberOfLineElements();
            const int* p = s.impl->GetLineElementsDefinition();
            // Uninitialized after creation and filled by the block copy below. A mesh without
            // lines yields an array of shape (0, 2), so slicing by column works there too.
            py::array_t<std::int32_t> a({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(2)});
            if (n > 0 && p) std::memcpy(a.mutable_data(), p, sizeof(std::int32_t) * 2 * static_cast<std::size_t>(n));
            return a;
        },
        R"(Get all line elements as a NumPy array.

Returns:
    numpy.ndarray: int32 array of shape (N, 2), the two vertex indices of every line element)");
    cls.def(
        "GetNumberOfLineElementSets", [](Self& s) { return s.impl->GetNumberOfLineElementSets(); },
        R"(Get the number of line element sets.

Returns:
    int: Number of line element sets)");
    cls.def(
        "GetNumberOfLineElementsInSet",
        [](Self& s, int set) { return negative(s, s.impl->GetNumberOfLineElementsInSet(set)); }, py::arg("setIndex"),
        R"(Get the number of line elements in a line element set.

Args:
    setIndex (int): Line element set

Returns:
    int: Number of line elements in the set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "GetLineElementSetElements",
        [](Self& s, int set) {
            // Shares the count, empty-set and null rules of members() with the surface and volume
            // kinds, which reach it through defineKindMethods.
            return members(s, s.impl->GetNumberOfLineElementsInSet(set), &ILattisor::GetLineElementSetElements, set);
        },
        py::arg("setIndex"), R"(Get a line element set by index.

Args:
    setIndex (int): Line element set

Returns:
   numpy.ndarray: int32 array of the set's line element indices

Raises:
   RuntimeError: If the operation fails)");
    // Yields CreateLineElementSet and SetLineElementSetElements with the parameter lineIndices.
    defineSetCreation(cls, "Line", &ILattisor::CreateLineElementSet, &ILattisor::SetLineElementSetElements);
    cls.def(
        "DeleteLineElements", [](Self& s, int set) { status(s, s.impl->DeleteLineElements(set)); },
        py::arg("setIndex") = -1,
        R"(Deletes all line elements (or of given set) that are not used by upper level elements.

Args:
    setIndex (int): Line element set whose elements are candidates, -1 for all line elements

Raises:
    RuntimeError: If the operation fails)");

    // ---- Surface elements, copies, mirrors and merges ------------------------------------------

    cls.def(
        "ReserveSurfaceElements", [](Self& s, int count) { status(s, s.impl->ReserveSurfaceElements(count)); },
        py::arg("count"), R"(Reserve memory for a number of surface elements to optimize performance.

Args:
    count (int): Number of surface elements to reserve room for

Raises:
    RuntimeError: If the operation fails)");
    // Triangles and quadrilaterals are numbered together in one list of surfaces: a triangle added
    // to an empty mesh is element 0 and a quadrilateral after it is element 1.
    // GetSurfaceElementType tells them apart later.
    cls.def(
        "AddTriaSurfaceElement",
        [](Self& s, int v0, int v1, int v2) {
            status(s, s.impl->AddTriaSurfaceElement(v0, v1, v2));
            return s.impl->GetNumberOfSurfaceElements() - 1;
        },
        py::arg("v0"), py::arg("v1"), py::arg("v2"), R"(Add a triangular surface.

Args:
    v0 (int): First vertex, counter-clockwise seen from the front
    v1 (int): Second vertex
    v2 (int): Third vertex

Returns:
    int: Index of the new surface element

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "AddQuadSurfaceElement",
        [](Self& s, int v0, int v1, int v2, int v3) {
            status(s, s.impl->AddQuadSurfaceElement(v0, v1, v2, v3));
            return s.impl->GetNumberOfSurfaceElements() - 1;
        },
        py::arg("v0"), py::arg("v1"), py::arg("v2"), py::arg("v3"), R"(Add a quadrilateral surface.

Args:
    v0 (int): First vertex, counter-clockwise seen from the front
    v1 (int): Second vertex
    v2 (int): Third vertex
    v3 (int): Fourth vertex

Returns:
    int: Index of the new surface element

Raises:
    RuntimeError: If the operation fails)");
    // The line sets a and b are joined vertex by vertex, so both must run in the same direction;
    // flipB turns the second one round when they do not, without changing the set itself in
    // Python's view.
    cls.def(
        "CreateSurfaceElementSetFromLoft",
        [](Self& s, int a, int b, int rows, bool flipB, int distribution, double ratio, int startSurfaceSet,
           int endSurfaceSet) {
            status(s, s.impl->CreateSurfaceElementSetFromLoft(a, b, rows, flipB, distribution, ratio, startSurfaceSet,
                                                               endSurfaceSet));
            return s.impl->GetNumberOfSurfaceElementSets() - 1;
        },
        py::arg("lineSetA"), py::arg("lineSetB"), py::arg("rows"), py::arg("flipB") = false,
        py::arg("distribution") = 0, py::arg("ratio") = 1.0, py::arg("startSurfaceSet") = -1,
        py::arg("endSurfaceSet") = -1, R"(Create a quad surface mesh between two line element sets.

Args:
    lineSetA (int): First line element set
    lineSetB (int): Second line element set, with the same number of vertices
    rows (int): Quad layers between them (at least 1)
    flipB (bool): Reverse the vertex order of lineSetB
    distribution (int): Spacing law of the layers (Distribution)
    ratio (float): Ratio of the distribution
    startSurfaceSet (int): Surface set at whose first crossing each line from A to B starts, -1 at A
    endSurfaceSet (int): Surface set at whose first crossing after the start it ends, -1 at B

Returns:
    int: Index of the created surface element set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "OpenHolesInSurfaceElementSet",
        [](Self& s, int surfaceSet, const py::list& holeLineSetIds, const py::list& distributions,
           const py::list& ratios, const py::list& holeRows, const py::list& coincidentNodes, int method, int along) {
            // The optional lists default to one shared empty list object per parameter, made when
            // the method is registered. listOf only reads its argument, so that object stays empty
            // from call to call.
            const std::vector<int> holes = listOf<int>(holeLineSetIds);
            const std::vector<int> dist = listOf<int>(distributions);
            const std::vector<double> rat = listOf<double>(ratios);
            const std::vector<int> rows = listOf<int>(holeRows);
            const std::vector<bool> coin = listOf<bool>(coincidentNodes);
            const std::size_t n = holes.size();
            // The library receives the single length n for all these arrays, so a shorter one
            // would be read past its end. With three holes a list of 0 or 3 entries passes and one
            // of 2 raises, before the mesh is touched.
            for (std::size_t size : {dist.size(), rat.size(), rows.size(), coin.size()})
                if (size != 0 && size != n)
                    throw std::runtime_error(
                        "distributions, ratios, holeRows and coincidentNodes must be empty or have one entry per hole");
            // std::vector<bool> packs its values into bits and cannot supply a bool pointer, so
            // the values are copied into a real array. The additional element keeps the allocation
            // from being empty; it is not set, and the library is told of n entries only.
            std::unique_ptr<bool[]> flags(new bool[coin.size() + 1]);
            for (std::size_t i = 0; i < coin.size(); ++i) flags[i] = coin[i];
            // Has to be read before the call. The library appends one line set per hole in the
            // order given, so the edge of hole i is set firstEdgeSet + i: with 7 line sets before
            // and two holes, the edges are sets 7 and 8.
            const int firstEdgeSet = s.impl->GetNumberOfLineElementSets();
            int methodUsed = 0;
            // An empty list becomes a null pointer, which asks the library for its own default,
            // while a full list is passed as it is. The local vectors and flags stay alive until
            // the call returns.
            status(s, s.impl->OpenHolesInSurfaceElementSet(
                          surfaceSet, static_cast<int>(n), holes.data(), dist.empty() ? nullptr : dist.data(),
                          rat.empty() ? nullptr : rat.data(), rows.empty() ? nullptr : rows.data(),
                          coin.empty() ? nullptr : flags.get(), method, &methodUsed, along));
            // methodUsed was filled in by the library and tells what the Automatic choice came to.
            // It is a plain int; HoleMethod(value) makes a member of it in Python.
            return py::make_tuple(firstEdgeSet, methodUsed);
        },
        py::arg("surfaceSet"), py::arg("holeLineSetIds"), py::arg("distributions") = py::list(),
        py::arg("ratios") = py::list(), py::arg("holeRows") = py::list(), py::arg("coincidentNodes") = py::list(),
        py::arg("method") = 0, py::arg("along") = 0,
        R"(Open holes in a patch of surface elements, in place, along closed curves lying on it. The patch's
elements around each hole are rebuilt: the structured method bends a structured grid of quads
around the hole and deletes nothing; the unstructured method deletes the elements around the
hole and triangulates the space between the hole and the remaining elements anew. The library
creates one line element set per hole for the hole's edge, in the order of the holes.

Args:
    surfaceSet (int): The patch
    holeLineSetIds (list of int): The holes' closed line sets, lying on the patch
    distributions (list of int): Spacing along each hole (Distribution), empty for cosine
    ratios (list of float): Distribution ratio of each hole, empty for 1
    holeRows (list of int): Rows along each hole, 0 for the patch's own (structured method only)
    coincidentNodes (list of bool): Per hole, its nodes are its curve's own vertices
    method (int): HoleMethod, default Automatic
    along (int): HoleAlong, default Length

Returns:
    tuple: (index of the first hole-edge line element set, the HoleMethod used)

Raises:
    RuntimeError: If the operation fails)");
    // The sections are passed as an ordered list of line sets and the order is the sweep's order.
    // Start and end can be set by planes or by surface sets; -1 as axis or set index switches the
    // respective limit off.
    cls.def(
        "CreateSurfaceElementSetFromLineSweep",
        [](Self& s, const py::list& sectionSetIds, int numRows, int distribution, double ratio, int startAxis,
           double startValue, int endAxis, double endValue, int segmentIndex, int splineType, int startSurfaceSet,
           int endSurfaceSet) {
            const std::vector<int> ids = listOf<int>(sectionSetIds);
            status(s, s.impl->CreateSurfaceElementSetFromLineSweep(
                          static_cast<int>(ids.size()), ids.data(), numRows, distribution, ratio, startAxis, startValue,
                          endAxis, endValue, segmentIndex, splineType, startSurfaceSet, endSurfaceSet));
            return s.impl->GetNumberOfSurfaceElementSets() - 1;
        },
        py::arg("sectionSetIds"), py::arg("numRows"), py::arg("distribution") = 0, py::arg("ratio") = 1.0,
        py::arg("startAxis") = -1, py::arg("startValue") = 0.0, py::arg("endAxis") = -1, py::arg("endValue") = 0.0,
        py::arg("segmentIndex") = 0, py::arg("splineType") = 0, py::arg("startSurfaceSet") = -1,
        py::arg("endSurfaceSet") = -1,
        R"(Create a surface by sweeping through two or more sections (airfoils of a wing, frames of a
fuselage) along curves through their corresponding vertices.

Args:
    sectionSetIds (list of int): Section line sets in sweep order (at least 2)
    numRows (int): Quad rows along the sweep (at least 1)
    distribution (int): Spacing of the rows (Distribution)
    ratio (float): Ratio of the distribution
    startAxis (int): Axis of the start plane, 0 X, 1 Y, 2 Z (-1: the first section)
    startValue (float): Coordinate of the start plane
    endAxis (int): Axis of the end plane (-1: the last section)
    endValue (float): Coordinate of the end plane
    segmentIndex (int): Segment between the crossings, for every curve
    splineType (int): Curve through the sections (SplineType)
    startSurfaceSet (int): Surface set whose crossings start the curves (-1: none)
    endSurfaceSet (int): Surface set whose crossings end the curves (-1: none)

Returns:
    int: Index of the created surface element set

Raises:
    RuntimeError: If the operation fails)");
    // The three arguments are line sets with different roles and the same type. The two sides come
    // first and the outer arc last, and a wrong order can only be noticed by the library.
    cls.def(
        "CreateSurfaceElementSetFromFan",
        [](Self& s, int a, int b, int outer) {
            status(s, s.impl->CreateSurfaceElementSetFromFan(a, b, outer));
            return s.impl->GetNumberOfSurfaceElementSets() - 1;
        },
        py::arg("sideSetA"), py::arg("sideSetB"), py::arg("outerSet"),
        R"(Fill a fan-shaped surface from three line element sets using bilinear interpolation.

Args:
    sideSetA (int): First radial side line set
    sideSetB (int): Second radial side line set
    outerSet (int): Outer boundary arc line set

Returns:
    int: Index of the created surface element set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "CopySurfaceElementSet",
        [](Self& s, int set) {
            status(s, s.impl->CopySurfaceElementSet(set));
            return s.impl->GetNumberOfSurfaceElementSets() - 1;
        },
        py::arg("setIndex"),
        R"(Copy a surface element set (vertices and elements duplicated) into a new surface element set.

Args:
    setIndex (int): The set to copy

Returns:
    int: Index of the new surface element set

Raises:
    RuntimeError: If the operation fails)");
    // Works on the set in place and returns nothing. Vertices move, so elements outside the set
    // that share vertices with it are changed in shape as well; copy the set first to keep the
    // original half.
    cls.def(
        "MirrorSurfaceElementSet",
        [](Self& s, int set, double ox, double oy, double oz, double nx, double ny, double nz) {
            status(s, s.impl->MirrorSurfaceElementSet(set, ox, oy, oz, nx, ny, nz));
        },
        py::arg("setIndex"), py::arg("planeOriginX"), py::arg("planeOriginY"), py::arg("planeOriginZ"),
        py::arg("planeNormalX"), py::arg("planeNormalY"), py::arg("planeNormalZ"),
        R"(Mirror a surface element set across a plane, in place (element node order reversed
so that the normals stay consistent).

Args:
    setIndex (int): Surface element set
    planeOriginX (float): X of a point of the mirror plane
    planeOriginY (float): Y of a point of the mirror plane
    planeOriginZ (float): Z of a point of the mirror plane
    planeNormalX (float): X of its normal
    planeNormalY (float): Y of its normal
    planeNormalZ (float): Z of its normal

Raises:
    RuntimeError: If the operation fails)");
    // Belongs to the volume kind but follows the same rule as the other copies: the new set is the
    // last one of its kind after a successful call.
    cls.def(
        "CopyVolumeElementSet",
        [](Self& s, int set) {
            status(s, s.impl->CopyVolumeElementSet(set));
            return s.impl->GetNumberOfVolumeElementSets() - 1;
        },
        py::arg("setIndex"),
        R"(Copy a volume element set (vertices and elements duplicated) into a new volume element set.

Args:
    setIndex (int): The set to copy

Returns:
    int: Index of the new volume element set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "CopyElementSets",
        [](Self& s, const py::list& vertexSets, const py::list& lineSets, const py::list& surfaceSets,
           const py::list& volumeSets) {
            const std::vector<int> v = listOf<int>(vertexSets), l = listOf<int>(lineSets);
            const std::vector<int> f = listOf<int>(surfaceSets), o = listOf<int>(volumeSets);
            // Counts taken before the copy, in the order vertex, line, surface, volume, which the
            // arrays sizes and out below share. They are the indices that the first copy of each
            // kind will get.
            const int before[4] = {s.impl->GetNumberOfVertexElementSets(), s.impl->GetNumberOfLineElementSets(),
                                   s.impl->GetNumberOfSurfaceElementSets(), s.impl->GetNumberOfVolumeElementSets()};
            // One call handles the four lists together, which is what lets the copies share
            // vertices. Four separate calls to the single-set methods would duplicate a common
            // vertex once per set.
            status(s, s.impl->CopyElementSets(static_cast<int>(v.size()), v.data(), static_cast<int>(l.size()),
                                              l.data(), static_cast<int>(f.size()), f.data(),
                                              static_cast<int>(o.size()), o.data()));
            const std::size_t sizes[4] = {v.size(), l.size(), f.size(), o.size()};
            py::list out[4];
            // The library returns no indices, so they are worked out from the rule that copies are
            // appended in the order given: with 5 line sets before and two copied, the second list
            // is [5, 6]. A kind that was not asked for gives an empty list.
            for (int k = 0; k < 4; ++k)
                for (std::size_t i = 0; i < sizes[k]; ++i) out[k].append(before[k] + static_cast<int>(i));
            return py::make_tuple(out[0], out[1], out[2], out[3]);
        },
        py::arg("vertexSets") = py::list(), py::arg("lineSets") = py::list(), py::arg("surfaceSets") = py::list(),
        py::arg("volumeSets") = py::list(),
        R"(Copy several element sets together: the copies share vertices and elements the way the
originals do (a vertex used by several of the sets is copied once). The copies of each kind are
appended after the existing sets of that kind, in the order given; on failure nothing is copied.

Args:
    vertexSets (list of int): Vertex element sets to copy
    lineSets (list of int): Line element sets to copy
    surfaceSets (list of int): Surface element sets to copy
    volumeSets (list of int): Volume element sets to copy

Returns:
    tuple: Four lists of int, the indices of the new vertex, line, surface and volume element sets

Raises:
    RuntimeError: If the operation fails)");
    // The plane follows the four lists and has no defaults, so the lists have none either, and a
    // kind without sets is passed as []. Mirroring in one call matters for shared vertices: two
    // calls for two touching sets would mirror the common vertices twice and put them back where
    // they were.
    cls.def(
        "MirrorElementSets",
        [](Self& s, const py::list& vertexSets, const py::list& lineSets, const py::list& surfaceSets,
           const py::list& volumeSets, double ox, double oy, double oz, double nx, double ny, double nz) {
            const std::vector<int> v = listOf<int>(vertexSets), l = listOf<int>(lineSets);
            const std::vector<int> f = listOf<int>(surfaceSets), o = listOf<int>(volumeSets);
            status(s, s.impl->MirrorElementSets(static_cast<int>(v.size()), v.data(), static_cast<int>(l.size()),
                                                l.data(), static_cast<int>(f.size()), f.data(),
                                                static_cast<int>(o.size()), o.data(), ox, oy, oz, nx, ny, nz));
        },
        py::arg("vertexSets"), py::arg("lineSets"), py::arg("surfaceSets"), py::arg("volumeSets"),
        py::arg("planeOriginX"), py::arg("planeOriginY"), py::arg("planeOriginZ"), py::arg("planeNormalX"),
        py::arg("planeNormalY"), py::arg("planeNormalZ"),
        R"(Mirror several element sets together across a plane, in place: every vertex mirrored once,
and the surface and volume elements that are mirrored whole reordered so that normals stay
consistent and volumes positive.

Args:
    vertexSets (list of int): Vertex element sets
    lineSets (list of int): Line element sets
    surfaceSets (list of int): Surface element sets
    volumeSets (list of int): Volume element sets
    planeOriginX (float): X of a point of the mirror plane
    planeOriginY (float): Y of a point of the mirror plane
    planeOriginZ (float): Z of a point of the mirror plane
    planeNormalX (float): X of its normal
    planeNormalY (float): Y of its normal
    planeNormalZ (float): Z of its normal

Raises:
    RuntimeError: If the operation fails)");
    // A reflection turns a volume inside out, so changing positions alone is not enough; use this
    // method, not MirrorVertexElements, for a set of volumes. As with surfaces, elements outside
    // the set follow the vertices they share with it.
    cls.def(
        "MirrorVolumeElementSet",
        [](Self& s, int set, double ox, double oy, double oz, double nx, double ny, double nz) {
            status(s, s.impl->MirrorVolumeElementSet(set, ox, oy, oz, nx, ny, nz));
        },
        py::arg("setIndex"), py::arg("planeOriginX"), py::arg("planeOriginY"), py::arg("planeOriginZ"),
        py::arg("planeNormalX"), py::arg("planeNormalY"), py::arg("planeNormalZ"),
        R"(Mirror a volume element set across a plane, in place (element node order changed
so that every volume stays positive).

Args:
    setIndex (int): Volume element set
    planeOriginX (float): X of a point of the mirror plane
    planeOriginY (float): Y of a point of the mirror plane
    planeOriginZ (float): Z of a point of the mirror plane
    planeNormalX (float): X of its normal
    planeNormalY (float): Y of its normal
    planeNormalZ (float): Z of its normal

Raises:
    RuntimeError: If the operation fails)");
    struct Merge {
        // One row per merging method that differs only in its kind. merge and sets must name the
        // same kind, since the new index is derived from the count that sets returns; lines have
        // their own method further up.
        const char* name;
        // Takes the count first and the array second, the opposite of the deletions by index
        // further down.
        int (ILattisor::*merge)(int, const int*);
        int (ILattisor::*sets)() const;
        const char* doc;
    };
    const Merge merges[] = {
        {"MergeSurfaceElementSets", &ILattisor::MergeSurfaceElementSets, &ILattisor::GetNumberOfSurfaceElementSets,
         R"(Merge multiple surface element sets into a single set, removing duplicates.

Args:
    setIndices (list of int): Surface element sets to merge

Returns:
    int: Index of the new merged surface element set

Raises:
    RuntimeError: If the operation fails)"},
        {"MergeVertexElementSets", &ILattisor::MergeVertexElementSets, &ILattisor::GetNumberOfVertexElementSets,
         R"(Merge multiple vertex element sets into a single set, removing duplicates.

Args:
    setIndices (list of int): Vertex element sets to merge

Returns:
    int: Index of the new merged vertex element set

Raises:
    RuntimeError: If the operation fails)"},
        {"MergeVolumeElementSets", &ILattisor::MergeVolumeElementSets, &ILattisor::GetNumberOfVolumeElementSets,
         R"(Merge multiple volume element sets into a single set, removing duplicates.

Args:
    setIndices (list of int): Volume element sets to merge

Returns:
    int: Index of the new merged volume element set

Raises:
    RuntimeError: If the operation fails)"},
    };
    // The lambda copies the row, because the table is local to the module's initialization and is
    // gone when Python calls the method. The name and docstring are literals and need no such
    // care.
    for (const Merge& mg : merges)
        cls.def(
            mg.name,
            [mg](Self& s, const py::list& sets) {
                const std::vector<int> ids = listOf<int>(sets);
                // A negative answer is the failure; on success the index is taken from the number
                // of sets afterwards, as a merged set is appended. Merging sets 0 and 2 of three
                // gives set 3, and the three stay in the numbering.
                negative(s, (s.impl->*mg.merge)(static_cast<int>(ids.size()), ids.data()));
                return (s.impl->*mg.sets)() - 1;
            },
            py::arg("setIndices"), mg.doc);
    // The values go into KindMethods by position and must follow the order of its fields. {3, 4}
    // lists the corner counts by type number and None is the answer that stands for an invalid
    // element; the four line, surface or volume specific operations around this call are written
    // out separately.
    defineKindMethods(cls, {"Surface", "surface", "Get number of surface elements.", "(Triangle or Quad)",
                            "0 triangle, 1 quadrilateral",
                            "3 vertex indices for a triangle, 4 for a quadrilateral",
                            static_cast<int>(Lattisor::SurfaceElementType::None), {3, 4},
                            &ILattisor::GetNumberOfSurfaceElements, &ILattisor::GetSurfaceElementType,
                            &ILattisor::GetSurfaceElementDefinition, &ILattisor::GetNumberOfSurfaceElementSets,
                            &ILattisor::GetNumberOfSurfaceElementsInSet, &ILattisor::GetSurfaceElementSetElements,
                            &ILattisor::GetNumberOfVertexElementsInSurfaceElementSet,
                            &ILattisor::GetVertexElementsFromSurfaceElementSet, &ILattisor::DeleteSurfaceElements,
                            &ILattisor::CreateSurfaceElementSet, &ILattisor::SetSurfaceElementSetElements});

    // ---- Volume elements ---------------------------------------------------------------------------

    cls.def(
        "ReserveVolumeElements", [](Self& s, int count) { status(s, s.impl->ReserveVolumeElements(count)); },
        py::arg("count"), R"(Reserve memory for a number of volume elements to optimize performance.

Args:
    count (int): Number of volume elements to reserve room for

Raises:
    RuntimeError: If the operation fails)");
    // Bricks, wedges and tetrahedra share one numbering of volumes, so the index counts all
    // volumes made so far and not only those of this shape. The order of the eight nodes decides
    // the sign of the volume.
    cls.def(
        "AddBrickVolumeElement",
        [](Self& s, int n0, int n1, int n2, int n3, int n4, int n5, int n6, int n7) {
            status(s, s.impl->AddBrickVolumeElement(n0, n1, n2, n3, n4, n5, n6, n7));
            return s.impl->GetNumberOfVolumeElements() - 1;
        },
        py::arg("n0"), py::arg("n1"), py::arg("n2"), py::arg("n3"), py::arg("n4"), py::arg("n5"), py::arg("n6"),
        py::arg("n7"), R"(Add a brick (hexahedral) volume element.

Args:
    n0, n1, n2, n3 (int): Bottom face (z-), counter-clockwise seen from the top
    n4, n5, n6, n7 (int): Top face (z+), counter-clockwise seen from the top

Returns:
    int: Index of the new volume element

Raises:
    RuntimeError: If the operation fails)");
    // The third node list starts over at the top triangle: n3 lies above n0, n4 above n1 and n5
    // above n2, so the two triangles must run in the same sense.
    cls.def(
        "AddWedgeVolumeElement",
        [](Self& s, int n0, int n1, int n2, int n3, int n4, int n5) {
            status(s, s.impl->AddWedgeVolumeElement(n0, n1, n2, n3, n4, n5));
            return s.impl->GetNumberOfVolumeElements() - 1;
        },
        py::arg("n0"), py::arg("n1"), py::arg("n2"), py::arg("n3"), py::arg("n4"), py::arg("n5"),
        R"(Add a wedge (triangular prism) volume element.

Args:
    n0, n1, n2 (int): Bottom triangle, counter-clockwise seen from the top
    n3, n4, n5 (int): Top triangle, counter-clockwise seen from the top

Returns:
    int: Index of the new volume element

Raises:
    RuntimeError: If the operation fails)");
    // Seen from the apex the base runs counter-clockwise. Exchanging two of the base nodes
    // reverses that sense and with it the sign of the volume.
    cls.def(
        "AddTetraVolumeElement",
        [](Self& s, int n0, int n1, int n2, int n3) {
            status(s, s.impl->AddTetraVolumeElement(n0, n1, n2, n3));
            return s.impl->GetNumberOfVolumeElements() - 1;
        },
        py::arg("n0"), py::arg("n1"), py::arg("n2"), py::arg("n3"), R"(Add a tetrahedral volume element.

Args:
    n0, n1, n2 (int): Base triangle, counter-clockwise seen from the apex
    n3 (int): Apex

Returns:
    int: Index of the new volume element

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "CreateVolumeElementSetFromSurfaceExtrusion",
        [](Self& s, int set, const DoubleArray& dir, double length, int divisions, int distribution, double ratio) {
            const auto d = vector3(dir, "dir");
            // The ratio goes through single precision, as this method always passed it.
            const double r = static_cast<double>(static_cast<float>(ratio));
            // r and not ratio is passed on. A ratio of 1.1 thus arrives as about 1.1000000238,
            // while 1.0 and 1.5 are exact in single precision and arrive unchanged. Passing ratio
            // directly would move the nodes of existing models slightly.
            status(s, s.impl->CreateVolumeElementSetFromSurfaceExtrusion(set, d.data(), length, divisions,
                                                                          distribution, r));
            return s.impl->GetNumberOfVolumeElementSets() - 1;
        },
        py::arg("surfaceSetId"), py::arg("dir"), py::arg("length"), py::arg("divisions"), py::arg("distribution") = 0,
        py::arg("ratio") = 1.0, R"(Extrude a surface set to create volumes.

Args:
    surfaceSetId (int): Surface set to extrude
    dir (numpy.ndarray): Extrusion direction, shape (3,)
    length (float): Extrusion length
    divisions (int): Number of layers
    distribution (int): Spacing law (Distribution)
    ratio (float): Distribution ratio (rounded to single precision)

Returns:
    int: Index of the created volume element set

Raises:
    RuntimeError: If the operation fails)");
    // Returns the volume set only. The surface sets made first are found by reading
    // GetNumberOfSurfaceElementSets before the call: the section at the end angle has that number
    // as its index, and the swept boundary follows it.
    cls.def(
        "CreateVolumeElementSetFromSurfaceRevolve",
        [](Self& s, int set, const DoubleArray& axisPoint, const DoubleArray& axisDir, double angle, int divisions,
           int distribution, double ratio) {
            const auto p = vector3(axisPoint, "axisPoint");
            const auto d = vector3(axisDir, "axisDir");
            status(s, s.impl->CreateVolumeElementSetFromSurfaceRevolve(set, p.data(), d.data(), angle, divisions,
                                                                        distribution, ratio));
            return s.impl->GetNumberOfVolumeElementSets() - 1;
        },
        py::arg("surfaceSetId"), py::arg("axisPoint"), py::arg("axisDir"), py::arg("angle"), py::arg("divisions"),
        py::arg("distribution") = 0, py::arg("ratio") = 1.0,
        R"(Revolves a surface element set about an axis, creating a solid of revolution: a brick per
quadrilateral and a wedge per triangle and layer (wedges where an element touches the axis); the
operation first creates surface element sets, the section at the end angle and then the surface
swept by the section's boundary off the axis; the volume set comes last.

Args:
    surfaceSetId (int): Surface set to revolve
    axisPoint (numpy.ndarray): A point of the axis, shape (3,)
    axisDir (numpy.ndarray): Axis direction, rotation by the right-hand rule, shape (3,)
    angle (float): Angle of revolution in radians
    divisions (int): Layers around the axis, each less than half a turn
    distribution (int): Spacing law (Distribution)
    ratio (float): Ratio of the distribution

Returns:
    int: Index of the created volume element set

Raises:
    RuntimeError: If the operation fails)");
    // The first argument is a surface set and the second a line set, two separate numberings that
    // are both plain integers here. Element layers come from the path, which is why there is no
    // parameter for divisions.
    cls.def(
        "CreateVolumeElementSetFromSurfaceSweepAlongPath",
        [](Self& s, int set, int path, bool rotateWithPath, bool reversePath) {
            status(s, s.impl->CreateVolumeElementSetFromSurfaceSweepAlongPath(set, path, rotateWithPath, reversePath));
            return s.impl->GetNumberOfVolumeElementSets() - 1;
        },
        py::arg("surfaceSetId"), py::arg("pathSetId"), py::arg("rotateWithPath") = true,
        py::arg("reversePath") = false,
        R"(Sweeps a surface element set (the section) along a path, a line element set forming one open chain,
creating one layer of volume elements per path element; the operation first creates surface element
sets, the section at the path's end and then the surface swept by the section's boundary; the
volume set comes last.

Args:
    surfaceSetId (int): The section
    pathSetId (int): Line set to sweep along (one open chain)
    rotateWithPath (bool): Turn the section with the path, or only translate it
    reversePath (bool): Run the path from its other end

Returns:
    int: Index of the created volume element set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "CreateVolumeElementSetFromSurfaceSweep",
        [](Self& s, const py::list& sectionSetIds, int numRows, int distribution, double ratio, int splineType) {
            // The section indices belong to surface sets. The list is copied into a vector because
            // the library needs a contiguous int array with its length.
            const std::vector<int> ids = listOf<int>(sectionSetIds);
            status(s, s.impl->CreateVolumeElementSetFromSurfaceSweep(static_cast<int>(ids.size()), ids.data(),
                                                                      numRows, distribution, ratio, splineType));
            return s.impl->GetNumberOfVolumeElementSets() - 1;
        },
        py::arg("sectionSetIds"), py::arg("numRows"), py::arg("distribution") = 0, py::arg("ratio") = 1.0,
        py::arg("splineType") = 0,
        R"(Create a volume set by sweeping through two or more section surface sets (a solid wing from its root
section to its tip section).

Args:
    sectionSetIds (list of int): Section surface sets in sweep order (at least 2)
    numRows (int): Element rows along the sweep (at least 1)
    distribution (int): Spacing law (Distribution)
    ratio (float): Ratio of the distribution
    splineType (int): Curve through the sections (SplineType)

Returns:
    int: Index of the created volume element set

Raises:
    RuntimeError: If the operation fails)");
    // The same registration as for surfaces, with volume members in every place. {8, 6, 4} follows
    // the type numbers brick 0, wedge 1, tetrahedron 2, so a type of 2 makes the definition four
    // indices long.
    defineKindMethods(cls, {"Volume", "volume", "Get the number of volume elements.", "(Brick, Wedge, or Tetra)",
                            "0 brick, 1 wedge, 2 tetrahedron",
                            "8 vertex indices for a brick, 6 for a wedge, 4 for a tetrahedron",
                            static_cast<int>(Lattisor::VolumeElementType::None), {8, 6, 4},
                            &ILattisor::GetNumberOfVolumeElements, &ILattisor::GetVolumeElementType,
                            &ILattisor::GetVolumeElementDefinition, &ILattisor::GetNumberOfVolumeElementSets,
                            &ILattisor::GetNumberOfVolumeElementsInSet, &ILattisor::GetVolumeElementSetElements,
                            &ILattisor::GetNumberOfVertexElementsInVolumeElementSet,
                            &ILattisor::GetVertexElementsFromVolumeElementSet, &ILattisor::DeleteVolumeElements,
                            &ILattisor::CreateVolumeElementSet, &ILattisor::SetVolumeElementSetElements});

    // ---- Deletion by index, element-to-set maps and face sets -------------------------------------

    struct Deletion {
        // Describes one deletion that differs from its neighbours only in the kind of element, so
        // that the argument checks below are written once.
        const char* name;
        // Array first, count second. The pointer types of Merge and Deletion differ in exactly
        // this order, so the compiler refuses a function put into the wrong table.
        int (ILattisor::*erase)(const int*, int);
        const char* doc;
    };
    const Deletion deletions[] = {
        {"DeleteVertexElementsByIndex", &ILattisor::DeleteVertexElementsByIndex,
         R"(Delete the vertex elements of an index list (those still used by upper level elements are kept).
Unlike DeleteVertexElements, no set is needed and none is left behind.

Args:
    indices (numpy.ndarray): int32 array of vertex element indices

Raises:
    RuntimeError: If the operation fails)"},
        {"DeleteLineElementsByIndex", &ILattisor::DeleteLineElementsByIndex,
         R"(Delete the line elements of an index list.

Args:
    indices (numpy.ndarray): int32 array of line element indices

Raises:
    RuntimeError: If the operation fails)"},
        {"DeleteSurfaceElementsByIndex", &ILattisor::DeleteSurfaceElementsByIndex,
         R"(Delete the surface elements of an index list.

Args:
    indices (numpy.ndarray): int32 array of surface element indices

Raises:
    RuntimeError: If the operation fails)"},
        {"DeleteVolumeElementsByIndex", &ILattisor::DeleteVolumeElementsByIndex,
         R"(Delete the volume elements of an index list.

Args:
    indices (numpy.ndarray): int32 array of volume element indices

Raises:
    RuntimeError: If the operation fails)"},
    };
    // The row is captured by value, as the table ends with the module's initialization. After a
    // deletion the remaining elements may no longer have the indices a caller noted before, so
    // indices should be read again.
    for (const Deletion& del : deletions)
        cls.def(
            del.name,
            [del](Self& s, const Indices& indices) {
                // An array of shape (2, 3) or a bare integer is refused here, before anything is
                // deleted. Conversion to 32-bit indices has been done by the parameter's type,
                // which raises for a fraction, a mask or a value out of range.
                if (indices.ndim() != 1) throw std::runtime_error("indices must be a 1D array");
                status(s, (s.impl->*del.erase)(indexData(indices), checkedCount(indices.shape(0), "indices")));
            },
            py::arg("indices"), del.doc);
    cls.def(
        "GetLineElementDefinition",
        [](Self& s, int e) {
            // A null pointer is the library's way of refusing the index. The length 2 is fixed, as
            // a line has two vertices, so no type query is needed as it is for surfaces and
            // volumes.
            const int* p = s.impl->GetLineElementDefinition(e);
            if (!p) raiseLibrary(s);
            return intArray(p, 2);
        },
        py::arg("elemIndex"), R"(Get the two vertex indices of a line element.

Args:
    elemIndex (int): Line element index

Returns:
    numpy.ndarray: int32 array [v0, v1]

Raises:
    RuntimeError: If the operation fails)");
    // Answers the opposite question to GetVertexElementSetElements: from a vertex to the sets that
    // hold it. To ask for many vertices, GetVertexToSetsMap needs one call where this needs one
    // per vertex.
    cls.def(
        "GetVertexElementSetsForVertex",
        [](Self& s, int v) { return setsForElement(s, &ILattisor::GetVertexElementSetsForVertex, v); },
        py::arg("vertexIndex"), R"(Get the indices of the vertex element sets holding a vertex element.

Args:
    vertexIndex (int): Vertex element

Returns:
    numpy.ndarray: int32 array of vertex element set indices

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "GetLineElementSetsForLine",
        [](Self& s, int l) { return setsForElement(s, &ILattisor::GetLineElementSetsForLine, l); },
        py::arg("lineIndex"), R"(Get the indices of the line element sets holding a line element.

Args:
    lineIndex (int): Line element

Returns:
    numpy.ndarray: int32 array of line element set indices

Raises:
    RuntimeError: If the operation fails)");
    // Query and count must be of the same kind, here vertices, because setsMap uses the count as
    // the position of the last offset. The two arrays are copies and describe the mesh at the time
    // of the call.
    cls.def(
        "GetVertexToSetsMap",
        [](Self& s) { return setsMap(s, &ILattisor::GetVertexToSetsMap, &ILattisor::GetNumberOfVertexElements); },
        R"(Get the sets of every vertex element at once, as CSR arrays.

Returns:
    tuple: (offsets, setIndices), int32 arrays; the sets of vertex i are setIndices[offsets[i]:offsets[i+1]]

Raises:
    RuntimeError: If the operation fails)");
    // The line counterpart; a line i without sets has offsets[i] equal to offsets[i+1] and so an
    // empty slice.
    cls.def(
        "GetLineToSetsMap",
        [](Self& s) { return setsMap(s, &ILattisor::GetLineToSetsMap, &ILattisor::GetNumberOfLineElements); },
        R"(Get the sets of every line element at once, as CSR arrays.

Returns:
    tuple: (offsets, setIndices), int32 arrays; the sets of line i are setIndices[offsets[i]:offsets[i+1]]

Raises:
    RuntimeError: If the operation fails)");
    // Not needed for correct answers, by its own docstring, but useful for choosing the moment at
    // which the time for building the maps is spent.
    cls.def(
        "RebuildElementSetMaps", [](Self& s) { status(s, s.impl->RebuildElementSetMaps()); },
        R"(Rebuild the element-to-sets maps (done on demand anyway; this does it now).

Raises:
    RuntimeError: If the operation fails)");
    // The library returns the new index itself, so there is no count to subtract from; a negative
    // answer is the failure.
    cls.def(
        "CreateFaceSet", [](Self& s) { return negative(s, s.impl->CreateFaceSet()); }, R"(Create a new empty face set.

Returns:
    int: Index of the new face set

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "GetNumberOfFaceSets", [](Self& s) { return s.impl->GetNumberOfFaceSets(); }, R"(Get number of face sets.

Returns:
    int: Number of face sets)");
    cls.def(
        "GetNumberOfFacesInSet", [](Self& s, int set) { return negative(s, s.impl->GetNumberOfFacesInSet(set)); },
        py::arg("setIndex"), R"(Get number of faces in a face set.

Args:
    setIndex (int): Face set index

Returns:
    int: Number of faces

Raises:
    RuntimeError: If the operation fails)");
    // The position counts from 0 up to the number of faces minus one, while the face number in the
    // returned tuple counts from 1.
    cls.def(
        "GetFaceSetFace", [](Self& s, int set, int position) { return faceAt(s, set, position); }, py::arg("setIndex"),
        py::arg("faceIndex"), R"(Get one face of a face set.

Args:
    setIndex (int): Face set index
    faceIndex (int): Position of the face in the set

Returns:
    tuple: (FaceItemSource, element index, local face number)

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "GetFaceSetFaces",
        [](Self& s, int set) {
            py::list faces;
            // The count is tested first, so a bad set index raises before the loop starts. An
            // empty set gives an empty list.
            const int count = negative(s, s.impl->GetNumberOfFacesInSet(set));
            // Goes through faceAt, so the tuples are the same as those of GetFaceSetFace. If one
            // face fails the exception leaves the method and the partly filled list is dropped.
            for (int i = 0; i < count; ++i) faces.append(faceAt(s, set, i));
            return faces;
        },
        py::arg("setIndex"),
        R"(Get all faces of a face set as a list of (FaceItemSource, element index, local face number).

Args:
    setIndex (int): Face set index

Returns:
    list: One (FaceItemSource, element index, local face number) tuple per face, in the set's order

Raises:
    RuntimeError: If the operation fails)");
    // source is an int, and a FaceItemSource member converts to it through __index__. The values
    // go to the library unchecked and a refusal comes back as RuntimeError. As the set is kept
    // sorted, adding a face may shift the positions that GetFaceSetFace uses.
    cls.def(
        "AddFaceToSet",
        [](Self& s, int set, int source, int element, int face) {
            status(s, s.impl->AddFaceToSet(set, source, element, face));
        },
        py::arg("setIndex"), py::arg("elementSource"), py::arg("elementIndex"), py::arg("faceIndex"),
        R"(Add a face to a face set (kept sorted, no duplicates).

Args:
    setIndex (int): Face set index
    elementSource (FaceItemSource): SURFACE or VOLUME
    elementIndex (int): Surface or volume element index
    faceIndex (int): Local face number, 1-based (a surface element's sides: 1 front, 2 back)

Raises:
    RuntimeError: If the operation fails)");
    // A face is named by what it is (source, element, number) and not by its position in the set,
    // so the call stays right after other faces have been added or removed.
    cls.def(
        "RemoveFaceFromSet",
        [](Self& s, int set, int source, int element, int face) {
            status(s, s.impl->RemoveFaceFromSet(set, source, element, face));
        },
        py::arg("setIndex"), py::arg("elementSource"), py::arg("elementIndex"), py::arg("faceIndex"),
        R"(Remove a face from a face set.

Args:
    setIndex (int): Face set index
    elementSource (FaceItemSource): SURFACE or VOLUME
    elementIndex (int): Surface or volume element index
    faceIndex (int): Local face number, 1-based

Raises:
    RuntimeError: If the operation fails)");
    // Empties the set but leaves it in place, so the indices of the other face sets do not shift.
    cls.def(
        "ClearFaceSet", [](Self& s, int set) { status(s, s.impl->ClearFaceSet(set)); }, py::arg("setIndex"),
        R"(Remove all faces from a face set.

Args:
    setIndex (int): Face set index

Raises:
    RuntimeError: If the operation fails)");

    // ---- Mesh copy, file export and error text -------------------------------------------------------

    cls.def(
        "Clone",
        [](Self& s) {
            std::unique_ptr<PyLattisor> copy;
            // The copy is a native object of its own, which the new wrapper deletes independently
            // of the original. A null result raises a fixed text, in the same way as the
            // constructor does.
            ILattisor* p = s.impl->Clone();
            if (!p) throw std::runtime_error("Lattisor::Clone failed");
            copy = std::make_unique<PyLattisor>(p);  // owns p from here on, also if the next step fails
            return copy;
        },
        R"(Get an independent copy of the mesh with all its sets.

Returns:
    Lattisor: A new object owning the copy

Raises:
    RuntimeError: If the copy cannot be made)");
    cls.def(
        "ExportToOBJ",
        [](Self& s, const std::string& filename) {
            // The string returned by checkedFilename is a temporary that lives until the end of
            // this full statement, so the pointer from c_str() is valid throughout the library
            // call.
            status(s, s.impl->ExportToOBJ(checkedFilename(filename).c_str()));
            return 0;
        },
        py::arg("filename"), R"(Export mesh to OBJ file.

Args:
    filename (str): Path of the OBJ file

Returns:
    int: 0

Raises:
    RuntimeError: If the file cannot be written (the library's text names the file and the reason))");
    cls.def(
        "ExportToMSH",
        [](Self& s, const std::string& filename, const py::object& vertexSetNames, const py::object& lineSetNames,
           const py::object& surfaceSetNames, const py::object& volumeSetNames, const py::object& vertexTags,
           const py::object& lineTags, const py::object& surfaceTags, const py::object& volumeTags,
           const py::object& comment) {
            // The order vertex, line, surface, volume runs through all the four-element arrays of
            // this method; position k means the same kind in each. The export is prepared in full
            // before the library is called, so a wrong argument leaves no file behind.
            const int sets[4] = {s.impl->GetNumberOfVertexElementSets(), s.impl->GetNumberOfLineElementSets(),
                                 s.impl->GetNumberOfSurfaceElementSets(), s.impl->GetNumberOfVolumeElementSets()};
            const py::object* nameArgs[4] = {&vertexSetNames, &lineSetNames, &surfaceSetNames, &volumeSetNames};
            const char* nameWords[4] = {"vertexSetNames", "lineSetNames", "surfaceSetNames", "volumeSetNames"};
            // Owns the characters of the names until the export has returned. Assigning the result
            // of names() moves the vector, which hands over its storage as a whole, so the strings
            // stay at their addresses and the pointers taken inside names() remain valid.
            std::vector<std::string> texts[4];
            std::vector<const char*> pointers[4];
            // Checks the length of each list against the number of sets of its kind and fills
            // pointers[k]. None leaves pointers[k] empty, which becomes a null field below.
            for (int k = 0; k < 4; ++k) texts[k] = names(*nameArgs[k], nameWords[k], sets[k], pointers[k]);
            // Tags are given per element, names per set, hence a second group of counts.
            const int elements[4] = {s.impl->GetNumberOfVertexElements(), s.impl->GetNumberOfLineElements(),
                                     s.impl->GetNumberOfSurfaceElements(), s.impl->GetNumberOfVolumeElements()};
            const py::object* tagArgs[4] = {&vertexTags, &lineTags, &surfaceTags, &volumeTags};
            const char* tagWords[4] = {"vertexTags", "lineTags", "surfaceTags", "volumeTags"};
            // Keeps the converted tag arrays alive: the options below hold bare pointers into
            // them. An entry whose argument is None stays unused.
            IndexArray tagArrays[4];
            for (int k = 0; k < 4; ++k)
                if (!tagArgs[k]->is_none()) tagArrays[k] = tags(*tagArgs[k], tagWords[k], elements[k]);
            // Declared outside the condition because options.comment points into it until the
            // export is over.
            std::string commentText;
            if (!comment.is_none()) commentText = comment.cast<std::string>();

            Lattisor::MshExportOptions options;
            // Pointers to the fields of options, so that a loop can fill them by kind. The fields
            // are themselves pointers to arrays of C strings, which accounts for the number of
            // stars.
            const char* const** nameFields[4] = {&options.vertexSetNames, &options.lineSetNames,
                                                 &options.surfaceSetNames, &options.volumeSetNames};
            // A null field lets the library use its default names, as opposed to a null entry
            // within an array, which leaves that one set out. An empty vector occurs for None and
            // for an empty list given for a kind without sets.
            for (int k = 0; k < 4; ++k) *nameFields[k] = pointers[k].empty() ? nullptr : pointers[k].data();
            const int** tagFields[4] = {&options.vertexTags, &options.lineTags, &options.surfaceTags,
                                        &options.volumeTags};
            // The test is made on the argument and not on the array, since a mesh without elements
            // of a kind may be given an empty array, which is still different from None.
            for (int k = 0; k < 4; ++k)
                *tagFields[k] = tagArgs[k]->is_none() ? nullptr : indexData(tagArrays[k]);
            // None means no comment section, so it is passed as a null pointer; a text, even a
            // short or blank one, is passed as a string and judged by the library.
            options.comment = comment.is_none() ? nullptr : commentText.c_str();
            // options refers to pointers, tagArrays and commentText, all local to this method, so
            // they must not go out of scope before this call. The method returns nothing; broken
            // rules and failed writing both raise through status().
            status(s, s.impl->ExportToMSH(checkedFilename(filename).c_str(), &options));
        },
        py::arg("filename"), py::arg("vertexSetNames") = py::none(), py::arg("lineSetNames") = py::none(),
        py::arg("surfaceSetNames") = py::none(), py::arg("volumeSetNames") = py::none(),
        py::arg("vertexTags") = py::none(), py::arg("lineTags") = py::none(), py::arg("surfaceTags") = py::none(),
        py::arg("volumeTags") = py::none(), py::arg("comment") = py::none(),
        R"(Export mesh to a Gmsh MSH 4.1 file (ASCII), to open in Tarvolen (File > Import > Gmsh) or Gmsh.
Every vertex element is a node; line, surface and volume elements keep their node order, which
is the format's; each set becomes a physical group of its dimension (vertex sets 0, line sets 1,
surface sets 2, volume sets 3); the vertices of vertex sets and the free vertices (used by no
element) are also written as point elements, so that they keep their sets; face sets are not
written, the format having none; default set names are "vertex_set_<index>", "line_set_<index>",
"surface_set_<index>" and "volume_set_<index>"; node numbers must be positive and unique, by
default the vertex index + 1; element numbers must be positive and unique over lines, surfaces
and volumes together, by default lines, then surfaces, then volumes numbered on from 1; the
comment becomes a "$Comments" section after the format section, and no line of it may start
with '$'; names or tags that break these rules, or a file that cannot be written, make the
export fail.

Args:
    filename (str): Path of the MSH file
    vertexSetNames (sequence, optional): A name per vertex element set, None to leave a set out
    lineSetNames (sequence, optional): A name per line element set
    surfaceSetNames (sequence, optional): A name per surface element set
    volumeSetNames (sequence, optional): A name per volume element set
    vertexTags (numpy.ndarray, optional): A node number per vertex element
    lineTags (numpy.ndarray, optional): An element number per line element
    surfaceTags (numpy.ndarray, optional): An element number per surface element
    volumeTags (numpy.ndarray, optional): An element number per volume element
    comment (str, optional): Text of the comment section

Raises:
    RuntimeError: If the operation fails)");
    cls.def(
        "GetErrorMessage",
        [](Self& s) {
            // Decodes in the same forgiving way as raiseLibrary, so reading the text cannot fail
            // on a byte that is not UTF-8. Exceptions already carry this text; the method serves
            // callers that want to look at it afterwards.
            const char* text = s.impl->GetErrorMessage();
            const std::string copy = text ? text : "";
            return py::reinterpret_steal<py::str>(
                PyUnicode_DecodeUTF8(copy.data(), static_cast<Py_ssize_t>(copy.size()), "replace"));
        },
        R"(Get the last error message from the Lattisor instance.

Returns:
    str: The library's last error text)");
    // Acts on the same native object, so the Python object can be filled again afterwards, and
    // arrays returned earlier keep their values because they are copies. There is no result to
    // check.
    cls.def(
        "clear", [](Self& s) { s.impl->clear(); }, R"(Clear all mesh data (vertices, lines, surfaces, volumes).)");

    // ---- Enumerations ------------------------------------------------------------------------------------

    py::enum_<Lattisor::DistributionType>(m, "Distribution", "Point distribution types for meshing operations.")
        .value("Uniform", Lattisor::DistributionType::Uniform, "Equal spacing")
        .value("Linear", Lattisor::DistributionType::Linear, "Linear gradation")
        .value("Bilinear", Lattisor::DistributionType::Bilinear, "Bilinear gradation")
        .value("Cosine", Lattisor::DistributionType::Cosine, "Cosine spacing (clustering at ends)")
        .value("InverseCosine", Lattisor::DistributionType::InverseCosine, "Inverse cosine spacing")
        .value("BellShaped", Lattisor::DistributionType::BellShaped, "Bell-shaped clustering at center");
    // The members are not exported into the module, so Python writes HoleMethod.Structured and not
    // Structured. The method takes an int and a member converts to it; the same holds for the
    // other enumerations that are used as arguments.
    py::enum_<Lattisor::HoleMethod>(m, "HoleMethod", "How OpenHolesInSurfaceElementSet opens its holes.")
        .value("Automatic", Lattisor::HoleMethod::Automatic,
               "Structured where the patch is a structured grid, else unstructured")
        .value("Structured", Lattisor::HoleMethod::Structured, "Bend a structured grid of quads around the holes")
        .value("Unstructured", Lattisor::HoleMethod::Unstructured,
               "Delete the elements inside the holes, move the rest aside");
    // Matters only when the structured method is used, since the unstructured one has no grid
    // directions to follow.
    py::enum_<Lattisor::HoleAlong>(
        m, "HoleAlong", "Which grid direction OpenHolesInSurfaceElementSet's structured method opens its holes along.")
        .value("Length", Lattisor::HoleAlong::Length, "Along the direction in which the holes are longer")
        .value("Width", Lattisor::HoleAlong::Width, "Along the other direction, across them");
    // Used by the spline, the surface sweep and the volume sweep alike. The practical difference
    // is whether the curve meets the inner points: sections of a wing are reproduced exactly by
    // the two interpolating kinds, while the default in those methods is 0.
    py::enum_<Lattisor::SplineType>(m, "SplineType",
                                    "Curve through a list of points (spline control points, sweep sections).")
        .value("BSpline", Lattisor::SplineType::BSpline,
               "Cubic B-spline: through the first and last point, the others pull it (smoothest)")
        .value("CatmullRom", Lattisor::SplineType::CatmullRom,
               "Centripetal Catmull-Rom: through every point, no overshoot")
        .value("CubicInterpolating", Lattisor::SplineType::CubicInterpolating,
               "Cubic spline through every point: curvature continuous, may overshoot");
    // "None" cannot be written after a dot in Python: the member is also
    // reached as None_ (the same object; not a member of its own).
    auto surfaceTypes =
        py::enum_<Lattisor::SurfaceElementType>(
            m, "SurfaceElementType", "Surface element types (None is also reached as None_, which Python can spell).")
            .value("Tria", Lattisor::SurfaceElementType::Tria, "Triangular element")
            .value("Quad", Lattisor::SurfaceElementType::Quad, "Quadrilateral element")
            .value("None", Lattisor::SurfaceElementType::None, "Invalid/None");
    // Comes after the chain of value() calls, because the attribute None has to exist on the type
    // before it can be read and stored under the second name.
    surfaceTypes.attr("None_") = surfaceTypes.attr("None");
    auto volumeTypes =
        py::enum_<Lattisor::VolumeElementType>(
            m, "VolumeElementType", "Volume element types (None is also reached as None_, which Python can spell).")
            .value("Brick", Lattisor::VolumeElementType::Brick, "Brick/Hexahedral element (8 nodes)")
            .value("Wedge", Lattisor::VolumeElementType::Wedge, "Wedge/Triangular prism element (6 nodes)")
            .value("Tetra", Lattisor::VolumeElementType::Tetra, "Tetrahedral element (4 nodes)")
            .value("None", Lattisor::VolumeElementType::None, "Invalid/None");
    volumeTypes.attr("None_") = volumeTypes.attr("None");
    // Needed by faceAt, which casts to this type: without the registration, reading a face from
    // Python would raise. The methods that add and remove faces take an int instead, so they would
    // work with plain numbers as well.
    py::enum_<Lattisor::FACE_ITEM_SOURCE>(m, "FaceItemSource", "Kind of element a face of a face set belongs to.")
        .value("SURFACE", Lattisor::FACE_ITEM_SOURCE::SURFACE, "Surface element (face 1: front side, 2: back side)")
        .value("VOLUME", Lattisor::FACE_ITEM_SOURCE::VOLUME, "Volume element face")
        .value("UNKNOWN", Lattisor::FACE_ITEM_SOURCE::UNKNOWN, "Unknown/invalid");
}
