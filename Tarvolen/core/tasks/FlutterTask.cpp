#include "tasks/FlutterTask.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <new>
#include <numeric>
#include <cstdio>
#include <unordered_map>

#include "outside/blas_workspace.h"
#include "tasks/TaskModel.h"

namespace {

constexpr double kPi = 3.141592653589793;

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

TasksItemAfl::TasksItemAfl(std::string taskName, std::int32_t taskId)
    : AeroelasticTask(std::move(taskName), 8, taskId) {
    // The harmonic analysis always uses sources and doublets, with a flat
    // wake of many short rows: 100 rows over 20 m (in the project's mm), a
    // wake some chords long whose rows are short against the wavelengths of
    // flutter (the library's automatic length, many spans, makes rows too long
    // for the waves of the wake).
    singularityType = 0;
    wakeRows = 100;
    wakeLength = 20000.0f;
    wakeFollowsFreeStream = false;
    fieldRequests = {{"Flutter Mode Shape", &requestDisplacements, true}};
    tableRequests.clear();
    wakeRequests.clear();
    trefftzRequests.clear();
    for (std::atomic<bool>* flag : FileRequestFlags()) flag->store(false);
}

std::shared_ptr<TasksItem> MakeFlutterTask(std::string name, std::int32_t id) {
    return std::make_shared<TasksItemAfl>(std::move(name), id);
}

std::vector<double> FlutterAirspeeds(double start, double end, double increment) {
    std::vector<double> speeds;
    if (!(std::isfinite(start) && std::isfinite(end) && std::isfinite(increment))) return speeds;
    if (!(start > 0.0 && increment > 0.0 && start <= end)) return speeds;
    const double count = std::floor((end - start) / increment + 1e-6) + 1.0;
    if (count > TasksItemAfl::kMaxAirspeeds) return speeds;
    for (int i = 0; i < static_cast<int>(count); ++i) speeds.push_back(i * increment + start);
    return speeds;
}

std::vector<float> FlutterReducedFrequencies(int count, double kLow, double kHigh) {
    std::vector<float> k{0.0f};
    for (int j = 0; j <= count - 2; ++j)
        k.push_back(static_cast<float>(kLow * std::pow(kHigh / kLow, count > 2 ? double(j) / (count - 2) : 0.0)));
    return k;
}

bool FlutterHasUnstableMode(const std::vector<double>& eigenvalues) {
    double largest = 0.0;
    for (double lambda : eigenvalues) largest = std::max(largest, std::fabs(lambda));
    for (double lambda : eigenvalues)
        if (lambda < -1e-6 * largest) return true;
    return false;
}

std::vector<double> FlutterModalStiffness(const std::vector<double>& eigenvalues) {
    const std::size_t n = eigenvalues.size();
    std::vector<double> stiffness(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) stiffness[i * n + i] = eigenvalues[i];
    return stiffness;
}

std::vector<int> FlutterNeutralModes(int n, const std::vector<double>& damping) {
    std::vector<int> neutral;
    if (n <= 0) return neutral;
    const std::size_t S = damping.size() / static_cast<std::size_t>(n);
    for (int i = 0; i < n; ++i) {
        bool within = S > 0;
        for (std::size_t s = 0; s < S && within; ++s)
            within = std::abs(damping[s * n + i]) <= kNeutralFlutterDamping;
        if (within) neutral.push_back(i);
    }
    return neutral;
}

std::vector<FlutterPoint> FindFlutterPoints(int n, const std::vector<double>& speeds,
                                            const std::vector<double>& damping, const std::vector<double>& frequencies) {
    const int S = static_cast<int>(speeds.size());
    std::vector<FlutterPoint> found;
    if (n <= 0 || damping.size() != static_cast<std::size_t>(S) * n || frequencies.size() != damping.size())
        return found;
    // A neutral mode searched as damped everywhere: its round-off makes no point.
    std::vector<double> searched = damping;
    for (int i : FlutterNeutralModes(n, damping))
        for (int s = 0; s < S; ++s) searched[static_cast<std::size_t>(s) * n + i] = -1.0;
    const int Q = std::max(0, VORAN::findFlutterPoints(n, S, speeds.data(), searched.data(), frequencies.data(), 0,
                                                       nullptr, nullptr, nullptr));
    std::vector<double> pointSpeed(Q), pointHz(Q);
    std::vector<int> pointMode(Q);
    const int written = Q > 0 ? VORAN::findFlutterPoints(n, S, speeds.data(), searched.data(), frequencies.data(), Q,
                                                         pointSpeed.data(), pointHz.data(), pointMode.data())
                              : 0;
    for (int q = 0; q < std::min(Q, written); ++q) found.push_back({pointSpeed[q], pointHz[q], pointMode[q]});
    return found;
}

namespace {

// The branch of a p-k solution at sample a that is the root of branch j of
// another solution at its sample r (the same airspeed): the nearest in damping
// and relative frequency, when that is near and no other branch is; -1 when
// no branch is that root beyond doubt.
int SameRoot(int n, const FlutterSamples& x, std::size_t a, const FlutterSamples& other, std::size_t r, int j) {
    const double g = other.damping[r * n + j], f = other.frequencies[r * n + j];
    double best = std::numeric_limits<double>::infinity(), second = best;
    int chosen = -1;
    for (int i = 0; i < n; ++i) {
        const double fi = x.frequencies[a * n + i];
        const double d = std::fabs(x.damping[a * n + i] - g) + std::fabs(fi - f) / std::max({f, fi, 1e-300});
        if (d < best) {
            second = best;
            best = d;
            chosen = i;
        } else if (d < second) {
            second = d;
        }
    }
    return best <= 1e-4 && second > 10.0 * best ? chosen : -1;
}

}  // namespace

std::vector<FlutterPoint> RefineFlutterPoints(int n, const FlutterSamples& samples, const FlutterPkSolve& solve,
                                              std::vector<std::vector<std::complex<double>>>* shapes) {
    std::vector<FlutterPoint> points = FindFlutterPoints(n, samples.speeds, samples.damping, samples.frequencies);
    const std::size_t nn = static_cast<std::size_t>(n) * n;
    if (shapes) shapes->clear();
    constexpr int kPasses = 4;
    for (FlutterPoint& p : points) {
        // The solution the point was found on, and its branch there.
        const FlutterSamples* on = &samples;
        int branch = p.mode;
        FlutterSamples last;
        for (int pass = 0; pass < kPasses && p.frequency > 0.0; ++pass) {
            // The step of the crossing: the branch's damping from below zero
            // to zero or above, the point within it.
            const std::vector<double>& v = on->speeds;
            const auto g = [&](std::size_t s) { return on->damping[s * n + branch]; };
            std::size_t s = 0;
            while (s + 1 < v.size() && !(v[s] <= p.airspeed && p.airspeed <= v[s + 1] && g(s) < 0.0 && g(s + 1) >= 0.0))
                ++s;
            if (s + 1 >= v.size()) break;
            const double lo = v[s], hi = v[s + 1], step = hi - lo;
            if (step <= 1e-3 * p.airspeed) break;
            FlutterSamples next;
            next.speeds.push_back(lo);
            for (double at : {p.airspeed - step / 8.0, p.airspeed, p.airspeed + step / 8.0})
                if (at > next.speeds.back() + 1e-9 * step && at < hi - 1e-9 * step) next.speeds.push_back(at);
            next.speeds.push_back(hi);
            if (solve(next) != 0) break;
            // The same root at both ends of the step, followed between them.
            const int i = SameRoot(n, next, 0, *on, s, branch);
            if (i < 0 || SameRoot(n, next, next.speeds.size() - 1, *on, s + 1, branch) != i) break;
            const std::vector<FlutterPoint> within = FindFlutterPoints(n, next.speeds, next.damping, next.frequencies);
            const auto crossing = std::find_if(within.begin(), within.end(), [&](const FlutterPoint& q) {
                return q.mode == i && q.frequency > 0.0;
            });
            if (crossing == within.end()) break;
            const double moved = std::fabs(crossing->airspeed - p.airspeed);
            p.airspeed = crossing->airspeed;
            p.frequency = crossing->frequency;
            last = std::move(next);
            on = &last;
            branch = i;
            // The interpolation's error goes with the step squared: a pass
            // an eighth of the step apart leaves about a sixty-fourth of
            // what the last one moved.
            if (moved < 64.0 * 1e-4 * p.airspeed) break;
        }
        if (shapes) {
            // The root's eigenvector at the solved airspeed nearest at or
            // above the point.
            const std::vector<double>& v = on->speeds;
            std::size_t s = 0;
            while (s + 1 < v.size() && v[s] < p.airspeed) ++s;
            std::vector<std::complex<double>> x(n);
            for (int c = 0; c < n && on->vectorsReal.size() >= (s + 1) * nn; ++c) {
                const std::size_t at = s * nn + static_cast<std::size_t>(branch) * n + c;
                x[c] = {on->vectorsReal[at], on->vectorsImaginary[at]};
            }
            shapes->push_back(std::move(x));
        }
    }
    // Ordered by airspeed again, the shapes with their points.
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return points[a].airspeed < points[b].airspeed; });
    std::vector<FlutterPoint> sorted;
    std::vector<std::vector<std::complex<double>>> sortedShapes;
    for (std::size_t k : order) {
        sorted.push_back(points[k]);
        if (shapes) sortedShapes.push_back(std::move((*shapes)[k]));
    }
    if (shapes) *shapes = std::move(sortedShapes);
    return sorted;
}

extern "C" void dggev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* b,
                       const int* ldb, double* alphar, double* alphai, double* beta, double* vl, const int* ldvl,
                       double* vr, const int* ldvr, double* work, const int* lwork, int* info, std::size_t,
                       std::size_t);


int FlutterDivergenceMode(int n, const std::vector<double>& K, const std::vector<double>& Q0, double q) {
    const std::size_t nn = static_cast<std::size_t>(std::max(n, 0)) * std::max(n, 0);
    if (n <= 0 || K.size() != nn || Q0.size() != nn) return -1;
    // One step of inverse iteration from a vector of ones: at a root the
    // solution is the null vector, up to round-off.
    std::vector<double> a(nn), x(n, 1.0);
    for (std::size_t i = 0; i < nn; ++i) a[i] = K[i] - q * Q0[i];
    double largest = 0.0;
    for (double v : a) largest = std::max(largest, std::fabs(v));
    const double floor = 1e-15 * std::max(largest, 1e-300);
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[static_cast<std::size_t>(r) * n + c]) > std::fabs(a[static_cast<std::size_t>(pivot) * n + c]))
                pivot = r;
        if (pivot != c) {
            for (int j = 0; j < n; ++j)
                std::swap(a[static_cast<std::size_t>(pivot) * n + j], a[static_cast<std::size_t>(c) * n + j]);
            std::swap(x[pivot], x[c]);
        }
        double& head = a[static_cast<std::size_t>(c) * n + c];
        if (std::fabs(head) < floor) head = head < 0.0 ? -floor : floor;  // exactly singular: perturbed
        for (int r = c + 1; r < n; ++r) {
            const double factor = a[static_cast<std::size_t>(r) * n + c] / head;
            for (int j = c + 1; j < n; ++j)
                a[static_cast<std::size_t>(r) * n + j] -= factor * a[static_cast<std::size_t>(c) * n + j];
            x[r] -= factor * x[c];
        }
    }
    for (int c = n - 1; c >= 0; --c) {
        double v = x[c];
        for (int j = c + 1; j < n; ++j) v -= a[static_cast<std::size_t>(c) * n + j] * x[j];
        x[c] = v / a[static_cast<std::size_t>(c) * n + c];
    }
    int mode = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(x[i]) > std::fabs(x[mode])) mode = i;
    return std::isfinite(x[mode]) ? mode : -1;
}

std::vector<std::size_t> PlaceSteadyDivergences(std::vector<FlutterPoint>& found,
                                                const std::vector<double>& rootSpeeds, double step, double vFirst,
                                                double vLast, const std::function<int(std::size_t)>& modeOf) {
    // Points and roots paired one to one in the order of their airspeeds,
    // each pair within one step: the most pairs, and of those the least total
    // distance (a dynamic programme over both lists). Pairing the closest
    // first instead lets the points of two modes that diverge a step apart
    // both take the lower roots, leaving the points of the first mode
    // unplaced and its own roots for none.
    std::vector<std::size_t> points;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!(found[i].frequency > 0.0)) points.push_back(i);
    std::stable_sort(points.begin(), points.end(),
                     [&](std::size_t a, std::size_t b) { return found[a].airspeed < found[b].airspeed; });
    std::vector<std::size_t> roots(rootSpeeds.size());
    std::iota(roots.begin(), roots.end(), std::size_t{0});
    std::stable_sort(roots.begin(), roots.end(),
                     [&](std::size_t a, std::size_t b) { return rootSpeeds[a] < rootSpeeds[b]; });
    const std::size_t P = points.size(), R = roots.size();
    struct Best { std::size_t pairs = 0; double distance = 0.0; };
    auto better = [](const Best& a, const Best& b) {
        return a.pairs != b.pairs ? a.pairs > b.pairs : a.distance < b.distance;
    };
    std::vector<Best> best((P + 1) * (R + 1));
    auto at = [&](std::size_t i, std::size_t r) -> Best& { return best[i * (R + 1) + r]; };
    for (std::size_t i = 1; i <= P; ++i)
        for (std::size_t r = 1; r <= R; ++r) {
            Best b = better(at(i - 1, r), at(i, r - 1)) ? at(i - 1, r) : at(i, r - 1);
            const double d = std::fabs(rootSpeeds[roots[r - 1]] - found[points[i - 1]].airspeed);
            if (d <= step) {
                const Best pair{at(i - 1, r - 1).pairs + 1, at(i - 1, r - 1).distance + d};
                if (better(pair, b)) b = pair;
            }
            at(i, r) = b;
        }
    std::vector<char> taken(rootSpeeds.size(), 0);
    std::vector<std::pair<std::size_t, double>> moves;
    for (std::size_t i = P, r = R; i > 0 && r > 0;) {
        const double d = std::fabs(rootSpeeds[roots[r - 1]] - found[points[i - 1]].airspeed);
        const Best& here = at(i, r);
        if (d <= step && here.pairs == at(i - 1, r - 1).pairs + 1 &&
            here.distance == at(i - 1, r - 1).distance + d) {
            taken[roots[r - 1]] = 1;
            moves.emplace_back(points[i - 1], rootSpeeds[roots[r - 1]]);
            --i, --r;
        } else if (here.pairs == at(i - 1, r).pairs && here.distance == at(i - 1, r).distance) {
            --i;
        } else {
            --r;
        }
    }
    for (const auto& [point, speed] : moves) found[point].airspeed = speed;
    std::vector<std::size_t> added;
    for (std::size_t r = 0; r < rootSpeeds.size(); ++r) {
        if (taken[r] || rootSpeeds[r] < vFirst || rootSpeeds[r] > vLast) continue;
        found.push_back({rootSpeeds[r], 0.0, modeOf(r)});
        added.push_back(r);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const FlutterPoint& a, const FlutterPoint& b) { return a.airspeed < b.airspeed; });
    return added;
}

std::vector<double> FlutterSteadyDivergence(int n, const std::vector<double>& stiffness,
                                            const std::vector<double>& steadyForces, double qMax) {
    std::vector<double> roots;
    const std::size_t nn = static_cast<std::size_t>(std::max(n, 0)) * std::max(n, 0);
    if (n <= 0 || stiffness.size() != nn || steadyForces.size() != nn || !(qMax > 0.0) || !std::isfinite(qMax))
        return roots;
    for (std::size_t i = 0; i < nn; ++i)
        if (!std::isfinite(stiffness[i]) || !std::isfinite(steadyForces[i])) return roots;
    // The eigenvalues q = alpha / beta of the pencil K x = q Q0 x by the QZ
    // algorithm. det(K^T - q Q0^T) = det(K - q Q0): the row-major matrices
    // serve as they are. A sign scan of the determinant would miss two roots
    // closer than its step, as the mirror-image halves of a wing give (the air
    // couples them only weakly): here every root is found, and a root of
    // multiplicity m is listed m times.
    std::vector<double> a(stiffness), b(steadyForces), alphaR(n), alphaI(n), beta(n);
    // A direct LAPACK call: its BLAS work buffer first (without one the run
    // fails for want of memory rather than waiting in the BLAS for ever).
    const mathlib::BlasCallerScope blas;
    if (!blas.held()) throw std::bad_alloc();
    double dummy = 0.0, query = 0.0;
    int info = 0, one = 1, lwork = -1;
    dggev_("N", "N", &n, a.data(), &n, b.data(), &n, alphaR.data(), alphaI.data(), beta.data(), &dummy, &one,
           &dummy, &one, &query, &lwork, &info, 1, 1);
    if (info != 0) return roots;
    lwork = std::max(static_cast<int>(query), 8 * n);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dggev_("N", "N", &n, a.data(), &n, b.data(), &n, alphaR.data(), alphaI.data(), beta.data(), &dummy, &one,
           &dummy, &one, work.data(), &lwork, &info, 1, 1);
    if (info != 0) return roots;
    for (int i = 0; i < n; ++i) {
        // beta = 0: a direction the steady air does not load (no finite root).
        if (!(std::fabs(beta[i]) > 1e-300) || !(std::fabs(beta[i]) > 1e-14 * std::hypot(alphaR[i], alphaI[i])))
            continue;
        const double q = alphaR[i] / beta[i], qi = alphaI[i] / beta[i];
        // A complex pair is a pair of roots the non-symmetric forces split by
        // round-off only when its imaginary part is negligible; otherwise
        // det(K - q Q0) has no zero there on the real axis.
        if (!(std::fabs(qi) <= 1e-7 * std::fabs(q))) continue;
        if (q > 1e-12 * qMax && q <= qMax) roots.push_back(q);
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

void TasksItemAfl::Run(const TaskModel& model, const std::function<void()>& completion) {
    if (!panelSolver || !feSolver) {
        QueueTaskLogLine("ERROR: Solver not initialized (internal)");
        return;
    }
    // The settings as the run starts; the worker writes none of them.
    const std::vector<double> speeds = FlutterAirspeeds(startAirspeed, endAirspeed, airspeedIncrement);
    if (speeds.size() < 2) {
        QueueTaskLogLine("ERROR: Invalid airspeed range (start and increment positive, end above start, at most " +
                         std::to_string(kMaxAirspeeds) + " airspeeds)");
        return;
    }
    busy.store(true);
    SetProgressPhase(1, 0.0f, 0.3f);
    panelSolver->setCallback(&Callback(), false);
    feSolver->setCallback(&Callback(), false);
    ClearResults();
    if (!CheckBoundaries(model) || !ReportPrepareError()) return;
    if (nodeVertices.empty()) {
        QueueTaskLogLine("ERROR: No structure is selected: tick the structures to analyse in the task");
        return;
    }
    if (!(refMac > 0.0f) || !std::isfinite(refMac)) {
        QueueTaskLogLine(
            "ERROR: The reference MAC must be positive: half of it is the semichord of the reduced frequencies");
        return;
    }
    // The modes enter the panels' boundary condition with the panels where
    // they are: that needs sources and doublets, whatever else the task says.
    if (singularityType != static_cast<int>(VORAN::SingularityTypes::SOURCE_DIPOLE)) {
        QueueTaskLogLine("ERROR: The flutter analysis keeps the panels where they are and needs source/dipole "
                         "singularities: correct 'Singularity type' in the task");
        return;
    }
    const int modesAsked = numModes;
    const double upperFrequency = modeUpperFrequency, damping = structuralDamping;
    if (modesAsked < 0 || modesAsked > kMaxModes) {
        QueueTaskLogLine("ERROR: The number of modes must be 0 to " + std::to_string(kMaxModes) +
                         ": correct 'Number of modes' in the task");
        return;
    }
    if (modesAsked == 0 && !(upperFrequency > 0.0)) {
        QueueTaskLogLine("ERROR: With 0 modes (all modes up to the upper frequency) the upper frequency must be "
                         "given: correct 'Number of modes' or 'Upper frequency' in the task");
        return;
    }
    int K = reducedFrequencyCount;
    if (K > kMaxReducedFrequencies) {
        QueueTaskLogLine("ERROR: At most " + std::to_string(kMaxReducedFrequencies) +
                         " reduced frequencies: correct 'Reduced frequencies' in the task");
        return;
    }
    if (K < kMinReducedFrequencies) {
        K = kMinReducedFrequencies;
        // The raised count is stored back in the task on the GUI thread.
        PostToGuiThread([this, K] {
            if (reducedFrequencyCount < K) reducedFrequencyCount = K;
        });
    }
    if (!(std::isfinite(damping) && damping >= 0.0)) {
        QueueTaskLogLine("ERROR: The structural damping coefficient must be 0 or more: correct 'Structural damping "
                         "coefficient' in the task");
        return;
    }

    // Natural modes of the structure.
    ZELTO::IZelto& fe = *feSolver;
    auto refused = [&](int code, const char* label) {
        if (code == 0) return false;
        const char* text = fe.getErrorDescription(code);
        QueueTaskLogLine("ERROR: " + std::string(text && *text ? text : "refused value") + ": correct '" + label +
                         "' in the task");
        return true;
    };
    fe.setNfaLowerFreq(0.0);
    if (refused(fe.setNfaNumModes(modesAsked), "Number of modes") ||
        refused(fe.setNfaUpperFreq(upperFrequency), "Upper frequency"))
        return;
    const int nfaCode = fe.runNaturalFrequenciesAnalysis();
    if (!StructuralSolveSucceeded(nfaCode, model)) return;
    int n = 0;
    if (fe.getNumModes(&n, ZELTO::NATURAL_FREQUENCIES) != 0) n = 0;
    if (n < 1) {
        QueueTaskLogLine("ERROR: No modes found: raise the number of modes or the upper frequency");
        return;
    }
    if (n > kMaxModes) {
        QueueTaskLogLine("ERROR: " + std::to_string(n) + " modes lie below the upper frequency; the flutter solution "
                         "takes at most " + std::to_string(kMaxModes) +
                         ": lower 'Upper frequency' or give the number of modes");
        return;
    }
    // Frequencies in Hz (negative for a negative eigenvalue) and the signed
    // eigenvalues omega^2: the stiffness of the modal model keeps the sign,
    // so an unstable structural mode stays unstable.
    std::vector<double> f(n), lambda(n);
    for (int i = 0; i < n; ++i) {
        float hz = 0.0f, value = 0.0f;
        fe.getFrequency(i, &hz, ZELTO::NATURAL_FREQUENCIES);
        fe.getEigenvalue(i, &value, ZELTO::NATURAL_FREQUENCIES);
        f[i] = hz;
        lambda[i] = value;
    }
    if (FlutterHasUnstableMode(lambda))
        QueueTaskLogLine("WARNING: The structure has a negative eigenvalue (an unstable mode in a vacuum): it stays "
                         "unstable in the flutter solution");

    // Mode shapes on every mesh vertex (the panel nodes).
    const Lattisor::ILattisor* library = model.Library();
    const int N = library ? library->GetNumberOfVertexElements() : 0;
    std::vector<float> shapes(static_cast<std::size_t>(n) * N * 3, 0.0f);
    for (int i = 0; i < n; ++i)
        for (int v = 0; v < N && v < static_cast<int>(vertexNodeTable.size()); ++v) {
            const int node = vertexNodeTable[v];
            if (node < 0) continue;
            for (int d = 0; d < 3; ++d) {
                float value = 0.0f;
                if (fe.getEigenvectorValue(node, d, i, &value, ZELTO::NATURAL_FREQUENCIES) != 0) value = 0.0f;
                shapes[(static_cast<std::size_t>(i) * N + v) * 3 + d] = value;
            }
        }

    // Panels on the selected structures do work; others only move.
    std::unordered_map<int, int> shellOf, solidOf;
    for (std::size_t k = 0; k < shellElementSources.size(); ++k) shellOf[shellElementSources[k]] = static_cast<int>(k);
    for (std::size_t k = 0; k < solidElementSources.size(); ++k) solidOf[solidElementSources[k]] = static_cast<int>(k);
    const int P = static_cast<int>(panelSources.size());
    std::vector<float> weights(P, 0.0f);
    int loaded = 0;
    for (int p = 0; p < P; ++p) {
        const auto& lookup = panelSources[p].fromVolume ? solidOf : shellOf;
        if (lookup.count(panelSources[p].element)) weights[p] = 1.0f, ++loaded;
    }
    if (loaded == 0) {
        QueueTaskLogLine("ERROR: No panel lies on an element of the selected structures: the air would load nothing");
        return;
    }
    if (loaded < P)
        QueueTaskLogLine("WARNING: " + std::to_string(P - loaded) + " of " + std::to_string(P) +
                         " panels lie on no element of the selected structures: they move with the modes but load "
                         "nothing");

    double fMin = 0.0, fMax = 0.0;
    for (double hz : f)
        if (hz > 0.0) {
            fMin = fMin > 0.0 ? std::min(fMin, hz) : hz;
            fMax = std::max(fMax, hz);
        }
    if (!(fMax > 0.0)) {
        QueueTaskLogLine("ERROR: No mode has a positive frequency");
        return;
    }
    const double b = refMac * 0.5;
    const double vFirst = speeds.front(), vLast = speeds.back();
    const double kLow = fMin * kPi * b / vLast, kHigh = fMax * 3.0 * kPi * b / vFirst;
    const std::vector<float> k = FlutterReducedFrequencies(K, kLow, kHigh);
    QueueTaskLogLine(std::to_string(n) + " modes from " + Format("%.4g", f.front()) + " to " +
                     Format("%.4g", f.back()) + " Hz; reduced frequencies on the semichord " + Format("%.4g", b) +
                     " (half the MAC): 0 and " + std::to_string(K - 1) + " from " + Format("%.3g", kLow) + " to " +
                     Format("%.3g", kHigh));

    VORAN::IVoran& v = *panelSolver;
    v.clearCases();
    v.addCaseInAeroCs(static_cast<float>((vFirst + vLast) / 2), 0.0f, 0.0f);
    if (!SendPanelMethodSettings()) return;
    // The wake's strength follows its phase lag along each row (exactly in
    // the mean, piecewise linear near the wing), so the forces converge fast
    // with the rows' length: a flat wing at mid-span is within about 3 % of
    // its converged forces with rows of two thirds of the wavelength 2 pi b /
    // k, 1 % with a third. Rows longer than two thirds of the shortest
    // wavelength (of the highest reduced frequency) are named with the
    // length that would hold.
    {
        const double rows = static_cast<double>(wakeRows), length = static_cast<double>(wakeLength);
        const double row = rows > 0.0 && length > 0.0 ? length / rows : 0.0;
        const double wavelength = 2.0 * kPi * b / kHigh;
        const double needed = wavelength / 1.5;
        if (row > needed)
            QueueTaskLogLine("WARNING: Wake rows of " + Format("%.4g", row) + " are long for the harmonic forces "
                             "(shortest wavelength " + Format("%.4g", wavelength) + "): rows of " +
                             Format("%.3g", needed) + " or shorter (" + Format("%.0f", std::ceil(length / needed)) +
                             " rows over the wake's " + Format("%.4g", length) + ") keep them within about 3 %");
    }
    if (!CheckSolverSetter(v.setWakeDirection(static_cast<int>(VORAN::WakeDirection::FLAT)), "Wake direction"))
        return;
    v.setWakeRequest(true);
    SetProgressPhase(2, 0.3f, 0.65f);
    const int harmonic = v.runHarmonicAnalysis(n, N, shapes.data(), K, k.data(), static_cast<float>(b), weights.data());
    if (!SolveSucceeded(harmonic, model)) return;

    const std::size_t nn = static_cast<std::size_t>(n) * n;
    std::vector<double> qReal(K * nn), qImag(K * nn);
    {
        std::vector<float> re(nn), im(nn);
        for (int r = 0; r < K; ++r) {
            if (v.getGeneralizedAeroForces(r, re.data(), im.data()) != 0) {
                QueueTaskLogLine("ERROR: The panel method gave no generalized aerodynamic forces");
                return;
            }
            std::copy(re.begin(), re.end(), qReal.begin() + r * nn);
            std::copy(im.begin(), im.end(), qImag.begin() + r * nn);
        }
    }
    SetProgressPhase(0, 0.95f, 0.0f);

    std::vector<double> mass(nn, 0.0);
    for (int i = 0; i < n; ++i) mass[static_cast<std::size_t>(i) * n + i] = 1.0;
    const std::vector<double> stiffness = FlutterModalStiffness(lambda);
    const int S = static_cast<int>(speeds.size());
    const std::vector<double> kd(k.begin(), k.end());
    std::vector<double> g(static_cast<std::size_t>(S) * n), hz(static_cast<std::size_t>(S) * n);
    std::vector<double> xRe(static_cast<std::size_t>(S) * nn), xIm(static_cast<std::size_t>(S) * nn);
    const int pk = VORAN::solveFlutterPk(n, mass.data(), stiffness.data(), nullptr, damping, K, kd.data(), qReal.data(),
                                         qImag.data(), b, static_cast<double>(density), S, speeds.data(), g.data(),
                                         hz.data(), xRe.data(), xIm.data());
    if (pk != 0) {
        const char* text = v.getErrorDescription(pk);
        QueueTaskLogLine(std::string("ERROR: The flutter solution failed: ") + (text ? text : ""));
        return;
    }
    // Where a branch leaves the oscillating roots (its pair reached the real
    // axis, or its oscillating solution ended) the flutter solution
    // re-assigns it to the most unstable real root that no other mode
    // follows, and back where it oscillates again: its V-g curve steps there
    // (g is 2 Re(p) / Im(p) for an oscillating root, 2 Re(p) b / V for a real one).
    for (int i = 0; i < n; ++i)
        for (int s = 1; s < S; ++s) {
            const bool before = hz[static_cast<std::size_t>(s - 1) * n + i] > 0.0;
            const bool now = hz[static_cast<std::size_t>(s) * n + i] > 0.0;
            if (before == now) continue;
            const std::string mode = "Mode " + std::to_string(i + 1) + " (" + Format("%.4g", f[i]) + " Hz in a vacuum)";
            if (before)
                QueueTaskLogLine(mode + ": no oscillating root from airspeed " + Format("%.4g", speeds[s]) +
                                 " (last at " + Format("%.4g", speeds[s - 1]) +
                                 "): re-assigned to the most unstable real root no other mode follows");
            else
                QueueTaskLogLine(mode + ": oscillating again from airspeed " + Format("%.4g", speeds[s]));
        }
    for (int i : FlutterNeutralModes(n, g))
        QueueTaskLogLine("Mode " + std::to_string(i + 1) + " (" + Format("%.4g", f[i]) +
                         " Hz in a vacuum): the air does not load it (its damping stays within " +
                         Format("%g", kNeutralFlutterDamping) + " of zero): neither flutter nor divergence");
    // The points refined by p-k solutions at more airspeeds about each; the
    // curves stay on the airspeeds asked for, the mode shape comes from the
    // refined solution.
    const FlutterPkSolve pkSolve = [&](FlutterSamples& x) {
        const int count = static_cast<int>(x.speeds.size());
        x.damping.assign(static_cast<std::size_t>(count) * n, 0.0);
        x.frequencies.assign(static_cast<std::size_t>(count) * n, 0.0);
        x.vectorsReal.assign(static_cast<std::size_t>(count) * nn, 0.0);
        x.vectorsImaginary.assign(static_cast<std::size_t>(count) * nn, 0.0);
        return VORAN::solveFlutterPk(n, mass.data(), stiffness.data(), nullptr, damping, K, kd.data(), qReal.data(),
                                     qImag.data(), b, static_cast<double>(density), count, x.speeds.data(),
                                     x.damping.data(), x.frequencies.data(), x.vectorsReal.data(),
                                     x.vectorsImaginary.data());
    };
    const FlutterSamples pkSamples{speeds, g, hz, std::move(xRe), std::move(xIm)};
    std::vector<std::vector<std::complex<double>>> pointShapes;
    std::vector<FlutterPoint> found = RefineFlutterPoints(n, pkSamples, pkSolve, &pointShapes);
    // The steady roots below move and add divergence points only: the first
    // flutter point stays the first.
    std::vector<std::complex<double>> firstFlutterShape(n);
    for (std::size_t q = 0; q < found.size(); ++q)
        if (found[q].frequency > 0.0) {
            firstFlutterShape = pointShapes[q];
            break;
        }
    {
        const std::vector<FlutterPoint> grid = FindFlutterPoints(n, speeds, g, hz);
        int refined = 0;
        for (const FlutterPoint& p : found)
            refined += p.frequency > 0.0 && std::none_of(grid.begin(), grid.end(), [&](const FlutterPoint& q) {
                           return q.airspeed == p.airspeed;
                       });
        if (refined > 0)
            QueueTaskLogLine(std::to_string(refined) + " flutter point" + (refined > 1 ? "s" : "") +
                             " refined by p-k solutions within " + (refined > 1 ? "their steps" : "its step") +
                             " of the airspeeds");
    }
    // Divergence from the steady forces (the table's first entry, k = 0):
    // det(K - q Q_R(0)) = 0 solved for the dynamic pressure directly; the
    // airspeed grid only brackets it. A divergence point of the grid takes a
    // direct root within one airspeed step of it; a root within the airspeeds
    // that no point of the grid took is a divergence all the same (at it p = 0
    // solves the flutter equation), of the mode its null vector holds most of.
    {
        const double step = speeds[1] - speeds[0];
        const double qMax = 0.5 * density * (vLast + step) * (vLast + step);
        const std::vector<double> steady(qReal.begin(), qReal.begin() + nn);
        const std::vector<double> roots = FlutterSteadyDivergence(n, stiffness, steady, qMax);
        std::vector<double> rootSpeeds;
        for (double q : roots) {
            rootSpeeds.push_back(std::sqrt(2.0 * q / density));
            QueueTaskLogLine("Divergence from the steady forces, det(K - q Q(k = 0)) = 0: airspeed " +
                             Format("%.5g", rootSpeeds.back()) + ", dynamic pressure " + Format("%.5g", q));
        }
        auto modeOf = [&](std::size_t r) { return std::max(FlutterDivergenceMode(n, stiffness, steady, roots[r]), 0); };
        const std::vector<std::size_t> added = PlaceSteadyDivergences(found, rootSpeeds, step, vFirst, vLast, modeOf);
        // A root no branch shows above the first divergence is a further
        // static shape of a structure that diverged already: each mode's
        // branch follows one root, and the second real root of a pair that
        // split is followed by none. Below it the p-k solution missed the
        // first divergence, which the steady forces give all the same.
        double first = std::numeric_limits<double>::infinity();
        for (const FlutterPoint& p : found)
            if (!(p.frequency > 0.0)) first = std::min(first, p.airspeed);
        for (std::size_t r : added) {
            const std::string where = "The steady forces diverge at airspeed " + Format("%.5g", rootSpeeds[r]);
            const std::string mode = "reported as a divergence of mode " + std::to_string(modeOf(r) + 1) +
                                     ", which its static shape holds most of";
            if (rootSpeeds[r] > first)
                QueueTaskLogLine(where + ", above the first divergence at " + Format("%.5g", first) +
                                 ", on a real root no p-k branch follows (a further static shape of a structure "
                                 "diverged already): " + mode);
            else
                QueueTaskLogLine("WARNING: " + where + " where the p-k branches show no divergence (the first "
                                 "divergence: no branch follows the real root that crosses zero there): " + mode);
        }
        // A real root of the p-k solution that is unstable where the steady
        // forces do not diverge reached the real axis with a positive real
        // part (an unstable pair that lost its frequency): no static divergence.
        auto nearRoot = [&](double V) {
            for (double r : rootSpeeds)
                if (std::fabs(r - V) <= step) return true;
            return false;
        };
        for (const FlutterPoint& p : found)
            if (!(p.frequency > 0.0) && !nearRoot(p.airspeed))
                QueueTaskLogLine("WARNING: Mode " + std::to_string(p.mode + 1) + " turns into an unstable real root "
                                 "at airspeed " + Format("%.4g", p.airspeed) +
                                 " where the steady forces do not diverge (det(K - q Q(k = 0)) keeps its sign): "
                                 "not a static divergence");
    }
    const int Q = static_cast<int>(found.size());
    std::vector<double> pointSpeed(Q), pointHz(Q);
    std::vector<int> pointMode(Q);
    for (int q = 0; q < Q; ++q) {
        pointSpeed[q] = found[q].airspeed;
        pointHz[q] = found[q].frequency;
        pointMode[q] = found[q].mode;
    }
    if (Q == 0)
        QueueTaskLogLine("No flutter or divergence between " + Format("%g", vFirst) + " and " + Format("%g", vLast));
    for (int q = 0; q < Q; ++q) {
        const bool flutter = pointHz[q] > 0.0;
        std::string line = (flutter ? "Flutter at airspeed " : "Divergence at airspeed ") + Format("%.4g", pointSpeed[q]);
        if (flutter) line += ", " + Format("%.4g", pointHz[q]) + " Hz";
        const int m = pointMode[q];
        line += ", mode " + std::to_string(m + 1) + " (" + Format("%.4g", m >= 0 && m < n ? f[m] : 0.0) +
                " Hz in a vacuum)";
        QueueTaskLogLine(line);
    }

    // V-g and V-f curves.
    for (int i = 0; i < n; ++i) {
        const std::string label = "Mode " + std::to_string(i + 1) + " (" + Format("%.4g", f[i]) + " Hz)";
        for (int which = 0; which < 2; ++which) {
            auto curve = std::make_shared<Curve2DResult>();
            const char* axis = which == 0 ? "Damping g" : "Frequency [Hz]";
            curve->name = std::string(axis) + " - " + label;
            curve->xLabel = "Airspeed";
            curve->yLabel = axis;
            curve->x = speeds;
            for (int s = 0; s < S; ++s)
                curve->y.push_back((which == 0 ? g : hz)[static_cast<std::size_t>(s) * n + i]);
            curve->polylineStarts = {0};
            curve->taskId = id;
            runResults.curves.push_back(std::move(curve));
        }
    }
    if (Q > 0) {
        auto points = std::make_shared<TableResult>();
        points->title = "Flutter Points";
        points->categoryPath = "Aeroelasticity/Flutter";
        points->columnLabels = {"Airspeed", "Frequency [Hz]", "Mode", "Reduced frequency", "Dynamic pressure"};
        for (int q = 0; q < Q; ++q) {
            const double V = pointSpeed[q], fq = pointHz[q];
            points->rowLabels.push_back((fq > 0.0 ? "Flutter " : "Divergence ") + std::to_string(q + 1));
            points->values.insert(points->values.end(), {V, fq, static_cast<double>(pointMode[q] + 1),
                                                         fq * 2.0 * kPi * b / V, static_cast<double>(density) * 0.5 * V * V});
        }
        runResults.tables.push_back(std::move(points));
    }
    auto modes = std::make_shared<TableResult>();
    modes->title = "Modes";
    modes->categoryPath = "Aeroelasticity/Flutter";
    modes->columnLabels = {"Frequency in a vacuum [Hz]"};
    for (int i = 0; i < n; ++i) {
        modes->rowLabels.push_back("Mode " + std::to_string(i + 1));
        modes->values.push_back(f[i]);
    }
    runResults.tables.push_back(std::move(modes));

    // The shape of the first flutter point (divergence points are skipped),
    // at the solved airspeed nearest at or above it.
    int first = -1;
    for (int q = 0; q < Q && first < 0; ++q)
        if (pointHz[q] > 0.0) first = q;
    if (requestDisplacements.load() && first >= 0) {
        const std::size_t nodes = nodeVertices.size();
        auto shape = std::make_shared<DeformationData>();
        shape->name = "Flutter Mode Shape";
        shape->vertexIndices = nodeVertices;
        shape->displacements.assign(nodes * 3 * 2, 0.0f);
        for (int j = 0; j < n; ++j) {
            const double re = firstFlutterShape[j].real(), im = -firstFlutterShape[j].imag();
            for (std::size_t node = 0; node < nodes; ++node)
                for (int d = 0; d < 3; ++d) {
                    float value = 0.0f;
                    if (fe.getEigenvectorValue(static_cast<int>(node), d, j, &value, ZELTO::NATURAL_FREQUENCIES) != 0)
                        value = 0.0f;
                    shape->displacements[node * 3 + d] += static_cast<float>(re * value);
                    shape->displacements[(nodes + node) * 3 + d] += static_cast<float>(im * value);
                }
        }
        runResults.deformations.push_back(shape);
        const std::string D = "flutter at " + Format("%.4g", pointSpeed[first]) + ", " + Format("%.4g", pointHz[first]) +
                              " Hz";
        runResults.resultCaseNames = {"Flutter mode (" + D + "), phase 0", "Flutter mode (" + D + "), phase 90 deg"};
        SetResultCases(ResultCaseList::Modes, {pointHz[first], pointHz[first]}, "Hz", 0);
    } else {
        SetResultCases(ResultCaseList::General, {}, "", 0);
    }
    PublishResults();
    completion();
}
