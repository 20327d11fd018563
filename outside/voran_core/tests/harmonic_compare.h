// The harmonic analysis on the compressed influence matrix against the dense
// LU, shared by the unit and the validation tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Voran.h"
#include "meshes.h"

namespace harmonictest {

struct Recorder : VORAN::IVoranCallback {
    std::vector<std::string> messages;
    void message(const char* text, bool newLine) override {
        if (newLine) messages.push_back(text);
    }
    void warning(const char*) override {}
    void error(const char*) override {}
    bool said(const std::string& part) const {
        for (const auto& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};

// Plunge, pitch about 40 % chord and a bending-twist mode of a wing of span 8
// at the reduced frequencies k (and Mach number, and incidence in radians),
// solved by the dense LU and on the compressed matrix: the largest
// difference of the generalized forces over their largest entry.
inline double harmonicDifference(const char* name, const testmesh::Mesh& mesh, const std::vector<float>& k,
                                 float mach = 0.0f, float incidence = 0.0f) {
    const int nodes = static_cast<int>(mesh.xyz.size() / 3);
    std::vector<float> modes(static_cast<size_t>(3) * nodes * 3, 0.0f);
    for (int i = 0; i < nodes; ++i) {
        const float x = mesh.xyz[3 * i] - 0.4f, y = mesh.xyz[3 * i + 1] / 4.0f;
        modes[3 * i + 2] = 1.0f;
        modes[3 * (nodes + i) + 2] = -x;
        modes[3 * (2 * nodes + i) + 2] = y * y - 0.3f * x * y;
    }
    const int F = static_cast<int>(k.size());
    std::vector<float> gaf[2][2];
    for (int method : {1, 2}) {
        voran::Voran v;
        Recorder rec;
        v.solverControl.method = method;
        v.solverControl.preconditionerBlock = 512;  // GMRES has work to do on these models too
        v.setCallback(&rec, false);
        EXPECT_EQ(mesh.load(&v), 0);
        v.addCaseInBodyCs(std::cos(incidence), 0.0f, std::sin(incidence));
        v.setMach(mach);
        v.setWakeLength(20.0f);
        v.setNumWakeRows(100);
        EXPECT_EQ(v.runHarmonicAnalysis(3, nodes, modes.data(), F, k.data(), 0.5f, nullptr), 0);
        if (method == 2) {
            EXPECT_TRUE(rec.said("solved by GMRES")) << "not solved iteratively";
            EXPECT_FALSE(rec.said("did not converge"));
            for (const auto& line : rec.messages)
                if (line.find("GMRES") != std::string::npos) std::printf("%s: %s\n", name, line.c_str());
        }
        for (int f = 0; f < F; ++f) {
            std::vector<float> re(9), im(9);
            EXPECT_EQ(v.getGeneralizedAeroForces(f, re.data(), im.data()), 0);
            gaf[method - 1][0].insert(gaf[method - 1][0].end(), re.begin(), re.end());
            gaf[method - 1][1].insert(gaf[method - 1][1].end(), im.begin(), im.end());
        }
        v.setCallback(nullptr, false);
    }
    double largest = 0.0, worst = 0.0;
    for (int part = 0; part < 2; ++part)
        for (size_t e = 0; e < gaf[0][part].size() && e < gaf[1][part].size(); ++e) {
            largest = std::max(largest, static_cast<double>(std::fabs(gaf[0][part][e])));
            worst = std::max(worst, static_cast<double>(std::fabs(gaf[1][part][e] - gaf[0][part][e])));
        }
    std::printf("%s: largest force %.4g, largest difference %.2e\n", name, largest, worst);
    EXPECT_GT(largest, 0.0);
    return largest > 0.0 ? worst / largest : 1.0;
}

}  // namespace harmonictest
