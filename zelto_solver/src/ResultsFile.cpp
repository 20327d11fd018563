// The results file <job>.res: a fixed header, the model's counts and the
// blocks of the task, holding the results the deck's RESULTS lines request.
// Nodes and elements are identified by their deck IDs, in ascending ID order.
//
// The file is written beside its final name and renamed over it only when
// every line was written (OutputFiles.h): a run that fails while writing (a
// value the solver refuses, a value that is not a finite number, a full disk)
// reports the failure and leaves no half-written file, nor destroys the
// results of an earlier run.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OutputFiles.h"
#include "Program.h"
#include "outside/logger.h"

namespace zeltosolver {

using namespace ZELTO;

namespace {

// Appends a finite `value` as printf's "%12.5E" writes it (both round
// correctly), without printf's cost: a mode shape file holds millions of
// these.
void appendFiniteFloat(std::string& out, float value) {
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::scientific, 5);
    if (error != std::errc()) {  // not for any float: 32 characters hold them all
        char printed[32];
        std::snprintf(printed, sizeof printed, "%12.5E", static_cast<double>(value));
        out += printed;
        return;
    }
    const std::size_t length = static_cast<std::size_t>(end - text);
    if (char* e = static_cast<char*>(std::memchr(text, 'e', length))) *e = 'E';
    if (length < 12) out.append(12 - length, ' ');
    out.append(text, length);
}

// Appends `value` right-aligned in `width` characters (wider when it needs).
void appendInteger(std::string& out, int value, int width) {
    char text[16];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    const std::size_t length = error == std::errc() ? static_cast<std::size_t>(end - text) : 0;
    if (static_cast<int>(length) < width) out.append(static_cast<std::size_t>(width) - length, ' ');
    out.append(text, length);
}

}  // namespace

std::string formatInteger(int value, int width) {
    std::string text;
    appendInteger(text, value, width);
    return text;
}

std::string formatFloat(float value) {
    if (std::isfinite(value)) {
        std::string field;
        appendFiniteFloat(field, value);
        return field;
    }
    // Not a finite number: as a stream writes it, in the same field.
    std::ostringstream stream;
    stream.setf(std::ios::scientific, std::ios::floatfield);
    stream.precision(5);
    stream.width(12);
    stream << value;
    return stream.str();
}

namespace {

// A value the solver refused: the writer stops at the first one.
struct RefusedValue {
    std::string what;
    ZELTO_ERROR code;
};

// A value that is not a finite number (an overflow of the analysis): the
// writer stops at the first one, since a results file must hold numbers.
struct NotFiniteValue {
    std::string what;
};

// A write the file system refused (a full disk, a file size limit), with
// the reason it gave at the time: later calls on the stream no longer know it.
struct WriteFailure {
    int code;
};

class ResultsWriter {
public:
    ResultsWriter(Program& p, std::FILE* file) : p_(p), m_(p.model), z_(*p.solver), file_(file) {}

    void write();

private:
    void line(const std::string& text) {
        put(text.data(), text.size());
        put("\n", 1);
    }
    void put(const char* text, std::size_t size) {
        errno = 0;
        if (std::fwrite(text, 1, size, file_) != size) throw WriteFailure{errno ? errno : EIO};
    }
    void take(ZELTO_ERROR code, const char* what) {
        if (code != ERR_NONE) throw RefusedValue{what, code};
    }
    bool requested(ResultRequest r) const { return m_.resultRequests.count(r) > 0; }

    // A real field; `what` names the value when it is not a finite number.
    template <class What>
    std::string real(float value, What&& what) {
        if (!std::isfinite(value)) throw NotFiniteValue{what() + " is " + trimmed(formatFloat(value))};
        return formatFloat(value);
    }

    static std::string trimmed(const std::string& field) { return field.substr(field.find_first_not_of(' ')); }

    // A node row for every node in ascending ID order; value(node index, dof).
    // `what` names the values ("the displacement", and the case or mode).
    template <class Value>
    void nodeRows(const std::string& what, Value&& value) {
        rows(nodeOrder(), 6, value,
             [&](int id, int dof) { return what + " of node " + std::to_string(id) + " DOF " + std::to_string(dof + 1); });
    }
    // An element row for every element in ascending ID order.
    template <class Value>
    void elementRows(const std::string& what, Value&& value) {
        rows(elementOrder(), 1, [&](int element, int) { return value(element); },
             [&](int id, int) { return what + " of element " + std::to_string(id); });
    }

    // Rows taken from the solver before their text is formatted and written.
    static constexpr std::size_t kBatchRows = 1 << 16;
    // Rows formatted by one thread at a time.
    static constexpr std::size_t kChunkRows = 2048;

    // Rows of `columns` values under their IDs, for (ID, index) in `order`:
    // the values are taken from the solver in row order on this thread, so
    // the first refused or non-finite one stops the writing as it is met;
    // the text of a batch of rows is formatted on several threads and
    // written in row order.
    template <class Value, class What>
    void rows(const std::vector<std::pair<int, int>>& order, int columns, Value&& value, What&& what) {
        const std::size_t width = static_cast<std::size_t>(columns);
        ids_.clear();
        values_.clear();
        for (const auto& [id, index] : order) {
            ids_.push_back(id);
            for (int c = 0; c < columns; ++c) {
                const float v = value(index, c);
                if (!std::isfinite(v)) throw NotFiniteValue{what(id, c) + " is " + trimmed(formatFloat(v))};
                values_.push_back(v);
            }
            if (ids_.size() == kBatchRows) {
                writeBatch(width);
                ids_.clear();
                values_.clear();
            }
        }
        writeBatch(width);
    }
    void writeBatch(std::size_t columns);

    // The deck's node and element IDs in ascending order with their indices.
    const std::vector<std::pair<int, int>>& nodeOrder() {
        if (nodeOrder_.size() != m_.nodeIndex.size()) nodeOrder_.assign(m_.nodeIndex.begin(), m_.nodeIndex.end());
        return nodeOrder_;
    }
    const std::vector<std::pair<int, int>>& elementOrder() {
        if (elementOrder_.size() != m_.elementIndex.size())
            elementOrder_.assign(m_.elementIndex.begin(), m_.elementIndex.end());
        return elementOrder_;
    }

    // The EIGENVECTOR block of a mode, when requested.
    void eigenvectorRows(int mode, ZELTO_ANALYSIS_TYPE type) {
        if (!requested(EIGENVECTOR)) return;
        line("EIGENVECTOR");
        nodeRows("the mode shape " + std::to_string(mode + 1), [&](int node, int dof) {
            float value = 0.0f;
            take(z_.getEigenvectorValue(node, dof, mode, &value, type), "a mode shape value");
            return value;
        });
    }

    void linearStatic();
    void naturalFrequencies();
    void linearBuckling();
    void transientResponse();

    Program& p_;
    DeckModel& m_;
    IZelto& z_;
    std::FILE* file_;
    std::vector<std::pair<int, int>> nodeOrder_, elementOrder_;
    std::vector<int> ids_;
    std::vector<float> values_;
    std::vector<std::string> chunks_;
};

void ResultsWriter::writeBatch(std::size_t columns) {
    const std::size_t count = ids_.size();
    if (count == 0) return;
    const std::size_t chunks = (count + kChunkRows - 1) / kChunkRows;
    chunks_.resize(std::max(chunks_.size(), chunks));
    auto format = [&](std::size_t c) {
        std::string& out = chunks_[c];
        out.clear();
        const std::size_t first = c * kChunkRows, last = std::min(count, first + kChunkRows);
        out.reserve((last - first) * (13 + 13 * columns));
        for (std::size_t r = first; r < last; ++r) {
            appendInteger(out, ids_[r], 12);
            for (std::size_t k = 0; k < columns; ++k) {
                out += ' ';
                appendFiniteFloat(out, values_[r * columns + k]);
            }
            out += '\n';
        }
    };
    // The chunks are taken in turn by this thread and its helpers; each
    // writes only its own chunk's text.
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&](std::exception_ptr& mine) {
        try {
            for (std::size_t c; !failed.load() && (c = next.fetch_add(1)) < chunks;) format(c);
        } catch (...) {
            mine = std::current_exception();
            failed = true;
        }
    };
    const std::size_t helpers =
        std::min<std::size_t>(chunks, std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8)) - 1;
    std::vector<std::exception_ptr> helperFailures(helpers);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (std::size_t h = 0; h < helpers; ++h) {
        try {
            threads.emplace_back(work, std::ref(helperFailures[h]));
        } catch (...) {
            break;  // no thread to be had: this one formats the rest
        }
    }
    work(failure);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : helperFailures)
        if (!failure && e) failure = e;
    if (failure) std::rethrow_exception(failure);
    for (std::size_t c = 0; c < chunks; ++c) put(chunks_[c].data(), chunks_[c].size());
}

void ResultsWriter::write() {
    std::string date, time;
    currentDateAndTime(date, time);
    char buildDate[9];
    getZeltoCoreBuildDate(buildDate);
    line("ZELTO results file");
    line("DATE");
    line(date);
    line("TIME");
    line(time);
    line("VERSION");
    line(std::string(getZeltoCoreVersion()) + "." + getZeltoCoreSubversion() + "." + buildDate);
    line(std::string("TASK ") + taskName(p_.task));
    line("NUM_NODES " + formatInteger(static_cast<int>(m_.nodes.size()), 12));
    line("NUM_ELEMENTS " + formatInteger(static_cast<int>(m_.elements.size()), 12));
    line("NUM_PROPERTIES " + formatInteger(static_cast<int>(m_.properties.size()), 12));
    line("NUM_MATERIALS " + formatInteger(static_cast<int>(m_.materials.size()), 12));
    line("NUM_DOF " + formatInteger(z_.getNumDofs(), 12));
    switch (p_.task) {
        case LINEAR_STATIC: linearStatic(); break;
        case NATURAL_FREQUENCIES: naturalFrequencies(); break;
        case LINEAR_BUCKLING: linearBuckling(); break;
        case TRANSIENT_RESPONSE: transientResponse(); break;
        default: break;
    }
}

void ResultsWriter::linearStatic() {
    const int n = z_.getNumLoadCases();
    line("NUM_CASES " + formatInteger(n, 12));
    for (int c = 1; c <= n; ++c) {
        line("CASE " + formatInteger(c, 12));
        if (requested(DISPLACEMENT)) {
            line("DISPLACEMENT");
            nodeRows("the displacement in case " + std::to_string(c), [&](int node, int dof) {
                float value = 0.0f;
                take(z_.getDisplacementValue(node, dof, c - 1, &value, LINEAR_STATIC), "a displacement");
                return value;
            });
        }
        if (requested(MAX_ELEM_STRESS_VONMISES)) {
            line("MAX_ELEM_STRESS_VONMISES");
            elementRows("the von Mises stress in case " + std::to_string(c), [&](int element) {
                float value = 0.0f;
                take(z_.getVonMisesStress(element, c - 1, &value, LINEAR_STATIC), "a von Mises stress");
                return value;
            });
        }
    }
}

void ResultsWriter::naturalFrequencies() {
    int n = 0;
    take(z_.getNumModes(&n, NATURAL_FREQUENCIES), "the number of modes");
    line("NUM_MODES " + formatInteger(n, 12));
    std::vector<float> eigenvalues(static_cast<std::size_t>(n)), frequencies(static_cast<std::size_t>(n));
    line("EXTRACTED_MODES");
    for (int mode = 0; mode < n; ++mode) {
        take(z_.getEigenvalue(mode, &eigenvalues[static_cast<std::size_t>(mode)], NATURAL_FREQUENCIES), "an eigenvalue");
        take(z_.getFrequency(mode, &frequencies[static_cast<std::size_t>(mode)], NATURAL_FREQUENCIES), "a frequency");
        const std::string number = std::to_string(mode + 1);
        line(formatInteger(mode + 1, 12) + " " +
             real(eigenvalues[static_cast<std::size_t>(mode)], [&] { return "the eigenvalue of mode " + number; }) +
             " " + real(frequencies[static_cast<std::size_t>(mode)], [&] { return "the frequency of mode " + number; }));
    }
    for (int mode = 0; mode < n; ++mode) {
        line("MODE " + formatInteger(mode + 1, 12));
        line("EIGENVALUE " + formatFloat(eigenvalues[static_cast<std::size_t>(mode)]));
        line("FREQUENCY " + formatFloat(frequencies[static_cast<std::size_t>(mode)]));
        eigenvectorRows(mode, NATURAL_FREQUENCIES);
    }
}

void ResultsWriter::linearBuckling() {
    int n = 0;
    take(z_.getNumModes(&n, LINEAR_BUCKLING), "the number of modes");
    line("NUM_MODES " + formatInteger(n, 12));
    std::vector<float> factors(static_cast<std::size_t>(n));
    line("EXTRACTED_MODES");
    for (int mode = 0; mode < n; ++mode) {
        take(z_.getEigenvalue(mode, &factors[static_cast<std::size_t>(mode)], LINEAR_BUCKLING), "a load factor");
        line(formatInteger(mode + 1, 12) + " " + real(factors[static_cast<std::size_t>(mode)], [&] {
                 return "the load factor of mode " + std::to_string(mode + 1);
             }));
    }
    if (requested(DISPLACEMENT)) {
        line("DISPLACEMENT");
        nodeRows("the displacement", [&](int node, int dof) {
            float value = 0.0f;
            take(z_.getDisplacementValue(node, dof, 0, &value, LINEAR_BUCKLING), "a displacement");
            return value;
        });
    }
    if (requested(MAX_ELEM_STRESS_VONMISES)) {
        line("MAX_ELEM_STRESS_VONMISES");
        elementRows("the von Mises stress", [&](int element) {
            float value = 0.0f;
            take(z_.getVonMisesStress(element, 0, &value, LINEAR_BUCKLING), "a von Mises stress");
            return value;
        });
    }
    for (int mode = 0; mode < n; ++mode) {
        line("MODE " + formatInteger(mode + 1, 12));
        line("EIGENVALUE " + formatFloat(factors[static_cast<std::size_t>(mode)]));
        eigenvectorRows(mode, LINEAR_BUCKLING);
    }
}

void ResultsWriter::transientResponse() {
    const float dt = z_.getStepSize();
    const int n = z_.getNumSteps();
    line("STEP_SIZE " + formatFloat(dt));
    line("NUM_STEPS " + formatInteger(n, 12));
    line("STRUCTURAL_DAMPING_COEFFICIENT " + formatFloat(z_.getStructuralDampingCoefficient()));
    line("STRUCTURAL_DAMPING_CONVERSION_FREQUENCY " + formatFloat(z_.getStructuralDampingConversionFrequency()));
    StepHistory& history = p_.transientHistory;
    const bool displacements = requested(DISPLACEMENT), stresses = requested(MAX_ELEM_STRESS_VONMISES);
    std::vector<float> d, e;
    for (int s = 1; s <= n; ++s) {
        line("STEP " + formatInteger(s, 12));
        line("TIME " + formatFloat(static_cast<float>(s - 1) * dt));
        if (!displacements && !stresses) continue;
        if (!history.read(s - 1, d, e) || (displacements && history.displacementColumns() != 6 * static_cast<int>(m_.nodes.size())) ||
            (stresses && history.stressColumns() != static_cast<int>(m_.elements.size())))
            throw RefusedValue{"the values of a time point not recorded", ERR_ANALYSIS_NOT_RUN};
        if (displacements) {
            line("DISPLACEMENT");
            nodeRows("the displacement at step " + std::to_string(s), [&](int node, int dof) {
                return d[static_cast<std::size_t>(node) * 6 + static_cast<std::size_t>(dof)];
            });
        }
        if (stresses) {
            line("MAX_ELEM_STRESS_VONMISES");
            elementRows("the von Mises stress at step " + std::to_string(s),
                        [&](int element) { return e[static_cast<std::size_t>(element)]; });
        }
    }
}

}  // namespace

int writeResultsFile(Program& p) {
    Logger& log = *p.logger;
    const std::string name = p.jobName + ".res";
    log.writeLog("Writing results file " + name + "...", true, "");

    ReplacingFile file;
    if (std::string reason = file.create(name); !reason.empty())
        return log.errorWithMessage("Problem opening results file for writing: " + reason);
    auto failed = [&](const std::string& reason) {
        file.discard();
        return log.errorWithMessage("Problem writing results file " + name + ": " + reason);
    };
    std::setvbuf(file.stream(), nullptr, _IOFBF, 1 << 20);
    try {
        ResultsWriter(p, file.stream()).write();
    } catch (const RefusedValue& refused) {
        return failed("the solver refused " + refused.what + " (" + p.solver->getErrorDescription(refused.code) + ")");
    } catch (const WriteFailure& failure) {
        return failed(std::strerror(failure.code));
    } catch (const NotFiniteValue& value) {
        return failed(value.what + ", not a finite number: the analysis overflowed. Check the model for values far "
                      "too large or too small (material constants, coordinates, loads)");
    }
    if (std::string reason = file.commit(); !reason.empty()) return failed(reason);
    p.transientHistory.close();

    log.writeLog("Done", true, "");
    log.writeLog("", true, "");
    return 0;
}

}  // namespace zeltosolver
