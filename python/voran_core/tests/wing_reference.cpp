// The steady analysis of a model read from standard input, through the C++
// interface, for the Python tests to compare with the module's results.
//
// Input (whitespace separated): "nodes" N and N lines x y z; "panels" P and P
// lines type i0 i1 i2 i3 component (i3 ignored for a triangle); "case" vx vy
// vz; "area" A; "span" b; "requests" bits. Output: one line per result, a name and its values
// with 9 significant digits (single precision exactly).
#include <outside/voran_core.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main() {
    VORAN::IVoran* v = VORAN::Create();
    if (!v) return 2;
    std::string word;
    int cases = 0, panels = 0;
    while (std::cin >> word) {
        if (word == "nodes") {
            int n = 0;
            std::cin >> n;
            std::vector<float> xyz(static_cast<size_t>(n) * 3);
            for (float& x : xyz) {
                double d;
                std::cin >> d;
                x = static_cast<float>(d);
            }
            if (v->storeNodes(n, xyz.data())) return 3;
        } else if (word == "panels") {
            int p = 0;
            std::cin >> p;
            for (int k = 0; k < p; ++k) {
                int type, nodes[4], component;
                std::cin >> type >> nodes[0] >> nodes[1] >> nodes[2] >> nodes[3] >> component;
                if (v->addBodyPanel(type, nodes, component)) return 4;
            }
            panels += p;
        } else if (word == "case") {
            double x, y, z;
            std::cin >> x >> y >> z;
            v->addCaseInBodyCs(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
            ++cases;
        } else if (word == "area" || word == "span") {
            double value;
            std::cin >> value;
            if ((word == "area" ? v->setArea(static_cast<float>(value)) : v->setSpan(static_cast<float>(value))) != 0)
                return 5;
        } else if (word == "requests") {
            int bits;
            std::cin >> bits;
            v->setCalculationRequests(bits);
        }
    }
    if (int code = v->runSteadyStateAnalysis()) return 10 + code;
    using Getter = float (VORAN::IVoran::*)(int, int, int);
    const struct { const char* name; Getter get; } forces[] = {
        {"aeroForce", &VORAN::IVoran::getAeroForce},       {"bodyForce", &VORAN::IVoran::getBodyForce},
        {"moment", &VORAN::IVoran::getMoment},             {"aeroForceCoef", &VORAN::IVoran::getAeroForceCoef},
        {"bodyForceCoef", &VORAN::IVoran::getBodyForceCoef}, {"momentCoef", &VORAN::IVoran::getMomentCoef},
        {"trefftzForceCoef", &VORAN::IVoran::getTrefftzForceCoef},
    };
    for (const auto& f : forces)
        for (int c = 0; c < cases; ++c) {
            std::printf("%s", f.name);
            for (int d = 0; d < 3; ++d) std::printf(" %.9g", (v->*f.get)(c, d, -1));
            std::printf("\n");
        }
    const float* mu = v->getFieldResult(0);  // panel by panel, the cases of each panel together
    std::printf("DBLT");
    for (int i = 0; mu && i < panels * cases; ++i) std::printf(" %.9g", mu[i]);
    std::printf("\n");
    VORAN::Delete(v);
    return 0;
}
