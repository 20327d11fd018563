// Fuzzes the deck reader and the model transfer: any bytes as a deck file must
// give a clear error or a model, never a crash, a hang or a read outside the
// lines. The input is written to a deck file in a private folder (the reader
// reads files, and resolves includes from the deck's folder).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Program.h"
#include "outside/logger.h"

namespace {

struct SolverDeleter {
    void operator()(ZELTO::IZelto* z) const { ZELTO::Delete(z); }
};

const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_deck_reader.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path deck = folder() / "deck.dat";
    {
        std::ofstream out(deck, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    zeltosolver::Program program;
    Logger logger((folder() / "deck.log").string(), false, false);
    std::unique_ptr<ZELTO::IZelto, SolverDeleter> solver(ZELTO::Create());
    if (!solver) std::abort();
    program.solver = solver.get();
    program.logger = &logger;
    if (zeltosolver::readInputDeck(program, deck.string()) == 0) zeltosolver::transferModel(program);
    return 0;
}
