// Algebraic multigrid against the direct solution for linear statics: hypre's
// conjugate gradient preconditioned by BoomerAMG (systems AMG for elasticity:
// nodal coarsening, HMIS, ext+i interpolation, aggressive coarsening on the
// first levels, one V-cycle per step, optionally the rigid-body rotations as
// interpolation vectors) against the CHOLMOD factorization and solution of
// the math layer, on the same stiffness matrix and load in one process.
// Per case: setup and solution times, iterations, peak memory above the
// model's own, and the displacement difference to the direct solution at each
// residual tolerance. A plain program that measures; nothing asserts.
//
// Usage: amg_bench [cases] [--tol T,T,...] [--theta X] [--agg N] [--rbm 0|1]
//        [--relax R] [--coarsen C] [--no-direct]
//   cases: hex86k hex390k slender100k slender300k plate (default: all but plate)
#include "outside/mathlib.h"
#include "fe_models.h"
#include "bench_util.h"

#include <HYPRE.h>
#include <HYPRE_krylov.h>
#include <HYPRE_parcsr_ls.h>
#include <dlfcn.h>
#include <mpi.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace fe_models;

namespace {

using bench::Clock;
using bench::ResetPeakResident;
using bench::SecondsSince;

double statusGb(const char* key) { return bench::StatusKiB(key) / (1024.0 * 1024.0); }

struct Options {
    std::vector<double> tolerances{1e-8, 1e-10, 1e-12};
    double theta = 0.25;  // the math layer's setting (0.5 and 0.7 took more time on the 300k block)
    int agg = 1;
    int rbm = 1;
    int relax = 8;
    int coarsen = 10;
    bool direct = true;
};

struct Problem {
    const char* name;
    Csr m;
    int dofs;                        // per node (3 solid, 6 shell)
    std::vector<double> load;
    std::vector<double> coordinates;  // x,y,z per equation's node, solids only
};

// Hexahedral block clamped at z = 0 with a shear load (x) on its top face;
// the coordinates of each equation's node for the rigid-body rotations.
Problem hexCase(const char* name, int ex, int ey, int ez) {
    Problem p{name, hexBlock(ex, ey, ez), 3, {}, {}};
    p.load.assign(p.m.n, 0.0);
    p.coordinates.assign(3 * static_cast<size_t>(p.m.n), 0.0);
    const int layer = (ex + 1) * (ey + 1);
    for (int eq = 0; eq < p.m.n; ++eq) {
        const int v = eq / 3 + layer;
        const int i = v % (ex + 1), j = (v / (ex + 1)) % (ey + 1), k = v / layer;
        p.coordinates[3 * eq] = 0.01 * i;
        p.coordinates[3 * eq + 1] = 0.01 * j;
        p.coordinates[3 * eq + 2] = 0.01 * k;
        if (k == ez && eq % 3 == 0) p.load[eq] = 10.0;
    }
    return p;
}

// Shell plate clamped along x = 0 with a transverse load on the far edge.
Problem plateCase(int ex, int ey) {
    Problem p{"shell plate 250x250", shellPlate(ex, ey), 6, {}, {}};
    p.load.assign(p.m.n, 0.0);
    // Free nodes i = 1..ex per row j, six DOFs each, row-major in (j, i).
    for (int j = 0; j <= ey; ++j) p.load[6 * (j * ex + ex - 1) + 2] = 1.0;
    return p;
}

double relativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0, s = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, std::abs(a[i] - b[i]));
        s = std::max(s, std::abs(b[i]));
    }
    return d / s;
}

// r = b - K x with K stored as the one-based upper triangle.
double relativeResidual(const Csr& m, const std::vector<double>& x, const std::vector<double>& b) {
    std::vector<double> r(b);
    for (int i = 0; i < m.n; ++i)
        for (int q = m.ia[i] - 1; q < m.ia[i + 1] - 1; ++q) {
            const int j = m.ja[q] - 1;
            r[i] -= m.k[q] * x[j];
            if (j != i) r[j] -= m.k[q] * x[i];
        }
    double rr = 0, bb = 0;
    for (int i = 0; i < m.n; ++i) rr += r[i] * r[i], bb += b[i] * b[i];
    return std::sqrt(rr / bb);
}

struct Handle {
    void* pt[64] = {};
    int iparm[64] = {};
    int mtype = 2;
    Handle() {
        iparm[0] = 1;
        iparm[1] = 3;
        iparm[5] = 1;
        iparm[9] = 13;
        iparm[17] = iparm[18] = -1;
    }
    ~Handle() { call(-1, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr); }
    int call(int phase, int n, const double* a, const int* ia, const int* ja, int nrhs, double* b, double* x) {
        int maxfct = 1, mnum = 1, msglvl = 0, perm = 0, error = 0;
        mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, a, ia, ja, &perm, &nrhs, iparm, &msglvl, b, x, &error);
        return error;
    }
};

std::vector<double> direct(const Problem& p) {
    const Csr& m = p.m;
    const double base = statusGb("VmRSS");
    ResetPeakResident();
    Handle h;
    auto t = Clock::now();
    int error = h.call(11, m.n, m.k.data(), m.ia.data(), m.ja.data(), 0, nullptr, nullptr);
    const double analysis = SecondsSince(t);
    t = Clock::now();
    if (error == 0) error = h.call(22, m.n, m.k.data(), m.ia.data(), m.ja.data(), 0, nullptr, nullptr);
    const double factor = SecondsSince(t);
    std::vector<double> b(p.load), x(m.n);
    t = Clock::now();
    if (error == 0) error = h.call(33, m.n, m.k.data(), m.ia.data(), m.ja.data(), 1, b.data(), x.data());
    const double solve = SecondsSince(t);
    const double peak = statusGb("VmHWM") - base;
    std::printf("  direct (CHOLMOD): analysis %.2f + factor %.2f + solve %.2f = %.2f s, memory +%.2f GB, "
                "residual %.1e, error %d\n",
                analysis, factor, solve, analysis + factor + solve, peak, relativeResidual(m, x, p.load), error);
    return x;
}

// The one-process MPI the packaged hypre is built on. The sequential MUMPS in
// the same process carries stub MPI_Init/MPI_Comm_rank symbols: take the
// library's own MPI_Init so the real one starts whatever the symbol order.
void startMpi() {
    void* library = dlopen("libmpi.so.40", RTLD_NOW | RTLD_NOLOAD);
    if (!library) library = dlopen("libmpi.so.40", RTLD_NOW | RTLD_GLOBAL);
    auto initialized = reinterpret_cast<int (*)(int*)>(dlsym(library, "MPI_Initialized"));
    auto init = reinterpret_cast<int (*)(int*, char***)>(dlsym(library, "MPI_Init"));
    int done = 0;
    initialized(&done);
    if (!done) init(nullptr, nullptr);
}

void amg(const Problem& p, const std::vector<double>& reference, const Options& o) {
    const Csr& m = p.m;
    const int n = m.n;
    const double base = statusGb("VmRSS");
    ResetPeakResident();
    auto t = Clock::now();
    // Full rows, zero-based, from the upper triangle.
    std::vector<int> count(n, 0);
    for (int i = 0; i < n; ++i)
        for (int q = m.ia[i] - 1; q < m.ia[i + 1] - 1; ++q) {
            ++count[i];
            if (m.ja[q] - 1 != i) ++count[m.ja[q] - 1];
        }
    std::vector<int> start(n + 1, 0);
    for (int i = 0; i < n; ++i) start[i + 1] = start[i] + count[i];
    std::vector<int> cols(start[n]), fill(start.begin(), start.end() - 1), rows(n);
    std::vector<double> values(start[n]);
    for (int i = 0; i < n; ++i)
        for (int q = m.ia[i] - 1; q < m.ia[i + 1] - 1; ++q) {
            const int j = m.ja[q] - 1;
            cols[fill[i]] = j;
            values[fill[i]++] = m.k[q];
            if (j != i) {
                cols[fill[j]] = i;
                values[fill[j]++] = m.k[q];
            }
        }
    for (int i = 0; i < n; ++i) rows[i] = i;
    HYPRE_IJMatrix ij;
    HYPRE_IJMatrixCreate(MPI_COMM_WORLD, 0, n - 1, 0, n - 1, &ij);
    HYPRE_IJMatrixSetObjectType(ij, HYPRE_PARCSR);
    HYPRE_IJMatrixSetRowSizes(ij, count.data());
    HYPRE_IJMatrixInitialize(ij);
    HYPRE_IJMatrixSetValues(ij, n, count.data(), rows.data(), cols.data(), values.data());
    HYPRE_IJMatrixAssemble(ij);
    std::vector<int>().swap(cols);
    std::vector<double>().swap(values);
    HYPRE_ParCSRMatrix a;
    HYPRE_IJMatrixGetObject(ij, reinterpret_cast<void**>(&a));
    auto vector = [&](const double* v, HYPRE_IJVector* out) {
        HYPRE_IJVectorCreate(MPI_COMM_WORLD, 0, n - 1, out);
        HYPRE_IJVectorSetObjectType(*out, HYPRE_PARCSR);
        HYPRE_IJVectorInitialize(*out);
        HYPRE_IJVectorSetValues(*out, n, rows.data(), v);
        HYPRE_IJVectorAssemble(*out);
        HYPRE_ParVector par;
        HYPRE_IJVectorGetObject(*out, reinterpret_cast<void**>(&par));
        return par;
    };
    std::vector<double> zero(n, 0.0);
    HYPRE_IJVector ib, ix;
    HYPRE_ParVector b = vector(p.load.data(), &ib), x = vector(zero.data(), &ix);
    const double copy = SecondsSince(t);

    std::vector<HYPRE_IJVector> rbmIj;
    std::vector<HYPRE_ParVector> rbm;
    if (o.rbm && p.dofs == 3 && !p.coordinates.empty()) {
        // Rotations about x, y and z.
        for (int axis = 0; axis < 3; ++axis) {
            std::vector<double> r(n, 0.0);
            for (int eq = 0; eq < n; ++eq) {
                const double* c = &p.coordinates[3 * static_cast<size_t>(eq)];
                const int d = eq % 3;
                const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
                if (d == a1) r[eq] = -c[a2];
                else if (d == a2) r[eq] = c[a1];
            }
            rbmIj.emplace_back();
            rbm.push_back(vector(r.data(), &rbmIj.back()));
        }
    }

    for (double tol : o.tolerances) {
        HYPRE_ParVectorSetConstantValues(x, 0.0);
        HYPRE_Solver pcg, pre;
        HYPRE_ParCSRPCGCreate(MPI_COMM_WORLD, &pcg);
        HYPRE_PCGSetTol(pcg, tol);
        HYPRE_PCGSetMaxIter(pcg, 1000);
        HYPRE_PCGSetTwoNorm(pcg, 1);
        HYPRE_PCGSetPrintLevel(pcg, 0);
        HYPRE_PCGSetLogging(pcg, 1);
        HYPRE_BoomerAMGCreate(&pre);
        HYPRE_BoomerAMGSetPrintLevel(pre, 0);
        HYPRE_BoomerAMGSetCoarsenType(pre, o.coarsen);
        HYPRE_BoomerAMGSetInterpType(pre, 6);
        HYPRE_BoomerAMGSetPMaxElmts(pre, 4);
        HYPRE_BoomerAMGSetAggNumLevels(pre, o.agg);
        HYPRE_BoomerAMGSetStrongThreshold(pre, o.theta);
        HYPRE_BoomerAMGSetRelaxType(pre, o.relax);
        HYPRE_BoomerAMGSetNumSweeps(pre, 1);
        HYPRE_BoomerAMGSetNumFunctions(pre, p.dofs);
        HYPRE_BoomerAMGSetNodal(pre, 4);
        HYPRE_BoomerAMGSetMaxIter(pre, 1);
        HYPRE_BoomerAMGSetTol(pre, 0.0);
        if (!rbm.empty()) {
            HYPRE_BoomerAMGSetInterpVectors(pre, static_cast<int>(rbm.size()), rbm.data());
            HYPRE_BoomerAMGSetInterpVecVariant(pre, 2);
            HYPRE_BoomerAMGSetInterpVecQMax(pre, 4);
        }
        HYPRE_PCGSetPrecond(pcg, reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSolve),
                            reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSetup), pre);
        t = Clock::now();
        HYPRE_ParCSRPCGSetup(pcg, a, b, x);
        const double setup = SecondsSince(t);
        t = Clock::now();
        HYPRE_ParCSRPCGSolve(pcg, a, b, x);
        const double solve = SecondsSince(t);
        int iterations = 0;
        double residual = 0;
        HYPRE_PCGGetNumIterations(pcg, &iterations);
        HYPRE_PCGGetFinalRelativeResidualNorm(pcg, &residual);
        std::vector<double> u(n);
        HYPRE_IJVectorGetValues(ix, n, rows.data(), u.data());
        int levels = 0;
        HYPRE_BoomerAMGGetNumIterations(pre, &levels);
        const double peak = statusGb("VmHWM") - base;
        std::printf("  AMG-PCG tol %.0e: copy %.2f + setup %.2f + solve %.2f = %.2f s, %d iterations, memory +%.2f GB, "
                    "residual %.1e, difference to direct %.1e\n",
                    tol, copy, setup, solve, copy + setup + solve, iterations, peak, relativeResidual(m, u, p.load),
                    relativeDifference(u, reference));
        HYPRE_BoomerAMGDestroy(pre);
        HYPRE_ParCSRPCGDestroy(pcg);
    }
    for (auto& v : rbmIj) HYPRE_IJVectorDestroy(v);
    HYPRE_IJVectorDestroy(ib);
    HYPRE_IJVectorDestroy(ix);
    HYPRE_IJMatrixDestroy(ij);
}

std::vector<double> parseList(const char* s) {
    std::vector<double> v;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) v.push_back(std::stod(item));
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    std::set<std::string> want;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--tol") o.tolerances = parseList(argv[++i]);
        else if (i + 1 < argc && arg == "--theta") o.theta = std::atof(argv[++i]);
        else if (i + 1 < argc && arg == "--agg") o.agg = std::atoi(argv[++i]);
        else if (i + 1 < argc && arg == "--rbm") o.rbm = std::atoi(argv[++i]);
        else if (i + 1 < argc && arg == "--relax") o.relax = std::atoi(argv[++i]);
        else if (i + 1 < argc && arg == "--coarsen") o.coarsen = std::atoi(argv[++i]);
        else if (arg == "--no-direct") o.direct = false;
        else want.insert(arg);
    }
    auto on = [&](const char* what) { return (want.empty() && std::strcmp(what, "plate") != 0) || want.count(what); };
    std::printf("hypre BoomerAMG-PCG (one MPI process, theta %.2f, aggressive levels %d, relax %d, coarsen %d, "
                "rotations %s) against CHOLMOD\n",
                o.theta, o.agg, o.relax, o.coarsen, o.rbm ? "on" : "off");
    // Each solver in a child process of its own, so that its peak memory is
    // its own; the direct solution comes back through a pipe.
    auto run = [&](const Problem& p) {
        std::printf("\n== %s: %d equations\n", p.name, p.m.n);
        std::vector<double> reference(p.m.n);
        int fds[2];
        if (pipe(fds) != 0) return;
        if (!o.direct) {
            close(fds[1]);
        } else if (fork() == 0) {
            close(fds[0]);
            const std::vector<double> x = direct(p);
            const char* data = reinterpret_cast<const char*>(x.data());
            for (size_t done = 0, size = x.size() * sizeof(double); done < size;) {
                const ssize_t w = write(fds[1], data + done, size - done);
                if (w <= 0) break;
                done += static_cast<size_t>(w);
            }
            _exit(0);
        }
        if (o.direct) close(fds[1]);
        char* data = reinterpret_cast<char*>(reference.data());
        for (size_t done = 0, size = reference.size() * sizeof(double); done < size;) {
            const ssize_t r = read(fds[0], data + done, size - done);
            if (r <= 0) break;
            done += static_cast<size_t>(r);
        }
        close(fds[0]);
        wait(nullptr);
        if (fork() == 0) {
            startMpi();
            HYPRE_Init();
            amg(p, reference, o);
            std::fflush(stdout);
            _exit(0);
        }
        wait(nullptr);
    };
    if (on("hex86k")) run(hexCase("hexahedral block 30x30x30", 30, 30, 30));
    if (on("slender100k")) run(hexCase("slender block 70x28x16 (clamped on a 28x16 end)", 16, 28, 70));
    if (on("slender300k")) run(hexCase("slender block 100x40x24 (clamped on a 40x24 end)", 24, 40, 100));
    if (on("hex390k")) run(hexCase("hexahedral block 50x50x50", 50, 50, 50));
    if (on("plate")) run(plateCase(250, 250));
    return 0;
}
