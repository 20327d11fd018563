// The flutter task (type code 8): the airspeeds at which the structure starts
// to flutter or diverges, by the p-k method on a modal model. The lowest
// natural modes of the selected structures come from the structural solver;
// the generalized aerodynamic forces of each mode oscillating harmonically
// come from one harmonic analysis of the panel method at a list of reduced
// frequencies; the panel-method library's p-k solution then follows every
// mode over the airspeeds and finds where a mode's damping crosses zero.
// Linear about the undeformed shape, the flow along x.
//
// Results: the V-g and V-f curves of every mode, the tables "Flutter Points"
// (when any) and "Modes", and on request the shape of the first flutter mode
// at phases 0 and 90 degrees.
#pragma once

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "tasks/AeroelasticTask.h"

class TasksItemAfl : public AeroelasticTask {
public:
    TasksItemAfl(std::string taskName, std::int32_t taskId);

    // Settings in the project's units (mm/s for the airspeeds).
    double startAirspeed = 50000.0;
    double endAirspeed = 300000.0;
    double airspeedIncrement = 2000.0;
    double modeUpperFrequency = 0.0;  // Hz; 0: no limit
    double structuralDamping = 0.0;
    int reducedFrequencyCount = 16;
    int numModes = 10;

    static constexpr int kMaxAirspeeds = 2000;
    static constexpr int kMinReducedFrequencies = 4;
    static constexpr int kMaxReducedFrequencies = 64;
    static constexpr int kMaxModes = 200;

protected:
    void Run(const TaskModel& model, const std::function<void()>& completion) override;
};

// The airspeeds start + i * increment up to the end (an end short of a whole
// number of increments by less than 1e-6 of one is reached); empty when the
// start or the increment is not positive, the end is below the start or
// there would be more than TasksItemAfl::kMaxAirspeeds.
std::vector<double> FlutterAirspeeds(double start, double end, double increment);

// The reduced frequencies of a run: 0, then count - 1 values spaced
// geometrically from kLow to kHigh.
std::vector<float> FlutterReducedFrequencies(int count, double kLow, double kHigh);

// The diagonal stiffness of the modal model (mass-normalised modes): the
// signed eigenvalues omega^2, so that a mode unstable in a vacuum (a negative
// eigenvalue) stays unstable; squaring its frequency would make it stable.
std::vector<double> FlutterModalStiffness(const std::vector<double>& eigenvalues);

// Whether a mode is unstable in a vacuum: an eigenvalue below zero by more
// than the rounding of a rigid-body mode of a free structure, which lies
// about zero within 1e-6 of the largest eigenvalue's size (a frequency a
// thousandth of the highest).
bool FlutterHasUnstableMode(const std::vector<double>& eigenvalues);

// A mode whose damping stays within this of zero at every airspeed is one the
// air does not load (an in-plane mode of a flat lifting surface, with no
// structural damping): neutral, its damping is round-off that crosses zero at
// random airspeeds. The generalized forces come in single precision, and no
// structure's damping is as small, so such a mode can neither flutter nor
// diverge.
constexpr double kNeutralFlutterDamping = 1e-6;

struct FlutterPoint {
    double airspeed = 0.0;
    double frequency = 0.0;  // Hz; 0 for divergence
    int mode = 0;            // index
};

// The modes (indices, increasing) whose damping g (S x n, airspeed by mode)
// stays within kNeutralFlutterDamping of zero at every airspeed.
std::vector<int> FlutterNeutralModes(int n, const std::vector<double>& damping);

// The flutter and divergence points of the p-k solution (damping g and
// frequencies, S x n each, over the airspeeds): where a mode's damping crosses
// zero from below, ordered by airspeed, by the panel-method library's search;
// neutral modes (FlutterNeutralModes) give none.
std::vector<FlutterPoint> FindFlutterPoints(int n, const std::vector<double>& speeds,
                                            const std::vector<double>& damping, const std::vector<double>& frequencies);

// The p-k solution sampled at a list of airspeeds: damping g and frequencies
// (S x n each) and the eigenvectors (S x n x n, real and imaginary parts).
struct FlutterSamples {
    std::vector<double> speeds, damping, frequencies, vectorsReal, vectorsImaginary;
};

// Solves the p-k equation at samples.speeds into the other fields; 0 on
// success, else the panel-method library's error code.
using FlutterPkSolve = std::function<int(FlutterSamples&)>;

// The flutter and divergence points of samples (FindFlutterPoints), each
// flutter point refined by p-k solutions within its step: a point
// interpolated between two airspeeds a step apart is off by the curvature of
// its damping over that step (on 20 airspeeds from 0.4 to 8 a typical
// section's flutter beyond its divergence by 0.8 %). A pass solves at the
// step's two airspeeds and three between them, about the point and an
// eighth of the step apart, started at the lower one; when the same root is
// found at both ends (its damping and frequency those of the point's branch)
// its crossing on these airspeeds is the point. Passes go on while a pass
// moves the point by more than 6.4e-3 of its airspeed (the next would move it
// by about a sixty-fourth of that) and its step is above a thousandth of its
// airspeed, at most four. A pass whose solution fails or finds no such root
// leaves the point as it was. Divergence points are left as found (the task
// places them at the steady determinant's roots). Ordered by airspeed; with
// shapes, the eigenvector (n) of each point's root at the solved airspeed
// nearest at or above it.
std::vector<FlutterPoint> RefineFlutterPoints(int n, const FlutterSamples& samples, const FlutterPkSolve& solve,
                                              std::vector<std::vector<std::complex<double>>>* shapes = nullptr);

// The divergence dynamic pressures up to qMax: the roots q > 0 of
// det(K - q Q0) = 0 (K and Q0 row-major n x n, Q0 the steady generalized
// forces over the dynamic pressure), increasing: the real eigenvalues of the
// pencil (K, Q0) by LAPACK's QZ algorithm, a root of multiplicity m m times, so
// that two close roots (the mirror-image halves of a wing) are both found.
std::vector<double> FlutterSteadyDivergence(int n, const std::vector<double>& stiffness,
                                            const std::vector<double>& steadyForces, double qMax);

// The mode (index) that the null vector of K - q Q0 holds most of, at a root q
// of FlutterSteadyDivergence; -1 for matrices of the wrong size.
int FlutterDivergenceMode(int n, const std::vector<double>& K, const std::vector<double>& Q0, double q);

// The divergence points placed at the steady determinant's roots (their
// airspeeds): each divergence point of the p-k solution takes a root within
// one airspeed step of it, one point a root, points and roots in the same
// order, as many pairs as can be and of those the closest in all; a root
// within [vFirst, vLast] that no point took becomes a
// divergence point of mode modeOf(root). The points end ordered by airspeed;
// the result lists the roots added.
std::vector<std::size_t> PlaceSteadyDivergences(std::vector<FlutterPoint>& found,
                                                const std::vector<double>& rootSpeeds, double step, double vFirst,
                                                double vLast, const std::function<int(std::size_t)>& modeOf);

// The factory of the task type table.
std::shared_ptr<TasksItem> MakeFlutterTask(std::string name, std::int32_t id);
