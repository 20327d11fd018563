// The teams of OpenMP regions under an address-space limit: each region gets
// the threads that have room and runs, on the calling thread if need be,
// where libgomp would have ended the process ("Thread creation failed").
#include "outside/omp_team.h"

#include "testing/address_space_limit.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A step of a case: with `headroom` MiB above what is mapped, set the limit
// first (0: leave it), then ask for `asked` threads, expect `team` and run
// a region with them.
struct Step {
    std::size_t headroom;
    int asked, team;
};

struct TeamCase {
    const char* name;
    std::vector<Step> steps;
};

// Counts the threads of a region of `team`.
int threadsRun(int team) {
    std::atomic<int> ran{0};
#pragma omp parallel num_threads(team)
    ran.fetch_add(1);
    return ran.load();
}

}  // namespace

// Threads of 1 GiB of stack each (and their 64 MiB malloc arenas), which take
// at most half the room: 3 GiB above what is mapped take one, not two.
TEST(OmpTeam, ARegionGetsTheThreadsThatHaveRoomBesideThePoolItHas) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testing_limits::ScopedVariable stack("OMP_STACKSIZE", "1G"), threads("OMP_NUM_THREADS", "4");
    const std::vector<TeamCase> cases = {
        {"no room for any thread: the calling thread alone", {{256, 4, 1}, {0, 2, 1}}},
        {"room for one", {{3072, 4, 2}, {0, 4, 2}, {0, 2, 2}, {0, 1, 1}, {0, 4, 2}}},
        {"a pool of one, room for one more", {{0, 2, 2}, {3072, 4, 3}, {0, 3, 3}}},
        {"room for all", {{8192, 4, 4}, {0, 4, 4}, {0, 1, 1}}},
    };
    for (const TeamCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = [&]() -> int {
            const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
            if (mathlib::ompThreadBytes() != (std::size_t{1} << 30) + page) return 2;
            for (const Step& s : c.steps) {
                if (s.headroom > 0 && !testing_limits::limitAddressSpace(s.headroom << 20)) return 3;
                const int team = mathlib::ompTeam(s.asked);
                if (team != s.team) {
                    std::fprintf(stderr, "asked %d, team %d, expected %d\n", s.asked, team, s.team);
                    return 4;
                }
                if (threadsRun(team) != team) return 5;
            }
            return 0;
        };
        EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "")
            << "2: another thread size, 3: no limit, 4: another team, 5: a region without its team";
    }
}

// The thread size follows OMP_STACKSIZE's forms (kilobytes without a unit)
// and GOMP_STACKSIZE where OMP_STACKSIZE is not set.
TEST(OmpTeam, TheThreadSizeFollowsTheStackSizeSetting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    struct Setting {
        const char *omp, *gomp;
        std::size_t stack;
    };
    for (const Setting& s : {Setting{"4096", nullptr, std::size_t{4} << 20}, Setting{" 3 M ", nullptr, std::size_t{3} << 20},
                             Setting{"1g", nullptr, std::size_t{1} << 30}, Setting{"65536B", nullptr, std::size_t{64} << 10},
                             Setting{nullptr, "2048", std::size_t{2} << 20}, Setting{"5M", "2048", std::size_t{5} << 20}}) {
        SCOPED_TRACE(std::string(s.omp ? s.omp : "-") + " / " + (s.gomp ? s.gomp : "-"));
        const testing_limits::ScopedVariable omp("OMP_STACKSIZE", s.omp), gomp("GOMP_STACKSIZE", s.gomp);
        EXPECT_EXIT(std::_Exit(mathlib::ompThreadBytes() == s.stack + page ? 0 : 1), testing::ExitedWithCode(0), "");
    }
}
