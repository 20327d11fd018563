// Index arguments of the Python modules: node, element, set and panel indices
// given as NumPy arrays, lists or scalars.
//
// The libraries take 32-bit indices. A value is taken only when it is a whole
// number within that range: a cast would turn 2**32 + 10 into 10 and 8.9 into
// 8, and the model would silently use other nodes. Integer arrays of any
// width, floating-point arrays holding whole numbers (0.0, 1.0) and Python
// integers are accepted; a fraction, a value out of range, a boolean or a
// complex value raises the module's own exception (`Error`, constructed from
// the text), naming the parameter and the value.
//
// Header only, shared by ZeltoCorePython, VoranCorePython and LattisorPython.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tarvolen_python {

namespace py = pybind11;

using Int32Array = py::array_t<std::int32_t, py::array::c_style>;

namespace detail {

constexpr long long kLowest = std::numeric_limits<std::int32_t>::min();
constexpr long long kHighest = std::numeric_limits<std::int32_t>::max();

template <class Error>
[[noreturn]] void refuse(const char* name, py::ssize_t position, const std::string& value) {
    throw Error(std::string(name) + " must hold whole numbers from -2147483648 to 2147483647: element " +
                std::to_string(position) + " is " + value);
}

// A real value as Python writes it (the shortest text that reads back).
inline std::string realText(double value) { return py::repr(py::float_(value)).cast<std::string>(); }

// One Python object as an index; false when it is not a number at all.
template <class Error>
bool objectIndex(py::handle item, const char* name, py::ssize_t position, std::int32_t& out) {
    if (PyBool_Check(item.ptr())) refuse<Error>(name, position, item.ptr() == Py_True ? "True" : "False");
    if (PyFloat_Check(item.ptr())) {
        const double v = PyFloat_AsDouble(item.ptr());
        if (!(std::isfinite(v) && v == std::floor(v) && v >= kLowest && v <= kHighest))
            refuse<Error>(name, position, realText(v));
        out = static_cast<std::int32_t>(v);
        return true;
    }
    PyObject* number = PyNumber_Index(item.ptr());  // Python and NumPy integers
    if (!number) {
        PyErr_Clear();
        return false;
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(number, &overflow);
    const std::string text = py::str(py::handle(number)).cast<std::string>();
    Py_DECREF(number);
    if (overflow != 0 || v < kLowest || v > kHighest) refuse<Error>(name, position, text);
    out = static_cast<std::int32_t>(v);
    return true;
}

// Copies the values of a converted array (shape kept) into a new int32 array,
// checking each. False when the array holds something other than numbers
// (text, None and the like).
template <class Error>
bool checkedCopy(const py::array& a, const char* name, Int32Array& out) {
    const std::vector<py::ssize_t> shape(a.shape(), a.shape() + a.ndim());
    const char kind = a.dtype().kind();
    if (kind == 'b') refuse<Error>(name, 0, "a boolean (an index array holds whole numbers, not a mask)");
    if (kind == 'c') refuse<Error>(name, 0, "a complex number");
    if (kind != 'i' && kind != 'u' && kind != 'f' && kind != 'O') return false;
    Int32Array result(shape);
    std::int32_t* target = result.mutable_data();
    const py::ssize_t n = a.size();
    if (kind == 'i') {
        const auto v = py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(a);
        for (py::ssize_t k = 0; k < n; ++k) {
            if (v.data()[k] < kLowest || v.data()[k] > kHighest) refuse<Error>(name, k, std::to_string(v.data()[k]));
            target[k] = static_cast<std::int32_t>(v.data()[k]);
        }
    } else if (kind == 'u') {
        const auto v = py::array_t<unsigned long long, py::array::c_style | py::array::forcecast>::ensure(a);
        for (py::ssize_t k = 0; k < n; ++k) {
            if (v.data()[k] > static_cast<unsigned long long>(kHighest)) refuse<Error>(name, k, std::to_string(v.data()[k]));
            target[k] = static_cast<std::int32_t>(v.data()[k]);
        }
    } else if (kind == 'f') {
        const auto v = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
        for (py::ssize_t k = 0; k < n; ++k) {
            const double x = v.data()[k];
            if (!(std::isfinite(x) && x == std::floor(x) && x >= kLowest && x <= kHighest))
                refuse<Error>(name, k, realText(x));
            target[k] = static_cast<std::int32_t>(x);
        }
    } else {
        py::ssize_t k = 0;
        for (py::handle item : a.attr("flat")) {
            if (!objectIndex<Error>(item, name, k, target[k])) return false;
            ++k;
        }
    }
    out = std::move(result);
    return true;
}

}  // namespace detail

// A parameter's name as a template argument.
template <std::size_t N>
struct ParameterName {
    constexpr ParameterName(const char (&text)[N]) { std::copy_n(text, N, value); }
    char value[N];
};

// An index array parameter named `Name`. As a method's parameter type,
// anything that is not numbers at all (text, None, an object) is the binding
// library's TypeError, as for any argument it cannot convert; numbers that
// are no indices raise `Error`.
template <class Error, ParameterName Name>
struct IndexArgument {
    Int32Array array;

    py::ssize_t ndim() const { return array.ndim(); }
    py::ssize_t shape(py::ssize_t dim) const { return array.shape(dim); }
    py::ssize_t size() const { return array.size(); }
    const std::int32_t* data() const { return array.data(); }
    template <py::ssize_t Dims>
    auto unchecked() const {
        return array.template unchecked<Dims>();
    }
};

// The same conversion in a method body, for parameters of any object type:
// NumPy's own exception propagates when it cannot make an array of the
// object, text included; numbers that are no indices raise `Error`.
template <class Error>
Int32Array indexArray(py::handle object, const char* name) {
    py::array converted = py::module_::import("numpy").attr("asarray")(object);
    Int32Array out;
    if (detail::checkedCopy<Error>(converted, name, out)) return out;
    converted.attr("astype")("int64");  // NumPy refuses what is no number with its own exception
    detail::refuse<Error>(name, 0, py::repr(object).cast<std::string>());
}

// One item of a list of indices.
template <class Error>
int indexValue(py::handle item, const char* name, py::ssize_t position) {
    std::int32_t value = 0;
    if (!detail::objectIndex<Error>(item, name, position, value))
        detail::refuse<Error>(name, position, py::repr(item).cast<std::string>());
    return value;
}

}  // namespace tarvolen_python

namespace pybind11::detail {

template <class Error, tarvolen_python::ParameterName Name>
struct type_caster<tarvolen_python::IndexArgument<Error, Name>> {
    using Argument = tarvolen_python::IndexArgument<Error, Name>;
    PYBIND11_TYPE_CASTER(Argument, const_name("numpy.ndarray[numpy.int32]"));

    bool load(handle src, bool convert) {
        if (!src || src.is_none()) return false;
        // The first pass over the overloads takes only arrays that need no
        // conversion; the second converts.
        if (!convert) {
            if (!tarvolen_python::Int32Array::check_(src)) return false;
            value.array = reinterpret_borrow<tarvolen_python::Int32Array>(src);
            return true;
        }
        const array converted = array::ensure(src);
        return converted && tarvolen_python::detail::checkedCopy<Error>(converted, Name.value, value.array);
    }

    static handle cast(const Argument& src, return_value_policy, handle) { return src.array.inc_ref(); }
};

}  // namespace pybind11::detail
