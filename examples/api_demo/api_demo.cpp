// A first look at the solver library through its public interface: versions,
// build date, the analysis defaults of a new solver, and how a refused option
// is reported through the message callback.
#include <cstdio>

#include "zelto/ZeltoCore.h"

namespace {
// Creates a solver, prints the settings it holds before anything is changed, then makes one
// request meant to be refused. A refusal can reach the console by two paths: text that the solver
// pushes through ConsoleCallback, and the return code that main has the solver turn into a
// description.
class ConsoleCallback : public ZELTO::IZeltoCallback {
public:
    // Without newLine the text starts with a carriage return and gets no line end, so successive
    // progress texts overwrite one another on the same console line.
    void message(const char* text, bool newLine) override { std::printf(newLine ? "%s\n" : "\r%s", text); }
    void warning(const char* text) override { std::printf("WARNING: %s\n", text); }
    void error(const char* text) override { std::printf("ERROR: %s\n", text); }
};
}  // namespace

int main() {
    char date[9];
    ZELTO::getZeltoCoreBuildDate(date);
    std::printf("ZeltoCore version %s.%s, built %s\n", ZELTO::getZeltoCoreVersion(), ZELTO::getZeltoCoreSubversion(),
                date);

    ZELTO::IZelto* solver = ZELTO::Create();
    if (!solver) {
        std::printf("could not create a solver\n");
        return 1;
    }
    ConsoleCallback callback;
    solver->setCallback(&callback, false);

    std::printf("Natural frequencies: %d modes between %g and %g Hz\n", solver->getNfaNumModes(),
                solver->getNfaLowerFreq(), solver->getNfaUpperFreq());
    std::printf("Linear buckling: %d modes with load factors between %g and %g, pressure load stiffness %s\n",
                solver->getLbaNumModes(), solver->getLbaLowerEigenvalue(), solver->getLbaUpperEigenvalue(),
                solver->getLbaPressureLoadStiffness() ? "on" : "off");
    std::printf("Transient response: step %g s, damping G %g at %g Hz, scheme %s, spectral radius %g\n",
                solver->getStepSize(), solver->getStructuralDampingCoefficient(),
                solver->getStructuralDampingConversionFrequency(),
                solver->getTransientScheme() == ZELTO::THREE_LEVEL ? "three-level" : "Newmark",
                solver->getTransientSpectralRadius());

    std::printf("Asking for -1 modes:\n");
    const int code = solver->setNfaNumModes(-1);
    std::printf("returned code %d (%s)\n", code, solver->getErrorDescription(code));

    // The solver was given the address of a local object, so it is deleted here, while callback
    // still exists.
    ZELTO::Delete(solver);
    return 0;
}
