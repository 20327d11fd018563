// Progress hook: one hook and context per calling thread, installed by a scope.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace mathlib {

namespace {
thread_local ProgressHook currentHook = nullptr;
thread_local void* currentContext = nullptr;
}  // namespace

ProgressScope::ProgressScope(ProgressHook hook, void* context) noexcept
    : previousHook_(currentHook), previousContext_(currentContext) {
    currentHook = hook;
    currentContext = context;
}

ProgressScope::~ProgressScope() {
    currentHook = previousHook_;
    currentContext = previousContext_;
}

namespace detail {

bool reportProgress(const char* stage, int step) {
    if (currentHook == nullptr) return false;
    // The hook gets its own copies: it may write through the pointers.
    int thread = 0;
    int stepCopy = step < 0 ? 0 : (step > 100 ? 100 : step);
    char stageText[32] = {};
    const std::size_t length = std::min<std::size_t>(std::strlen(stage), sizeof(stageText) - 1);
    std::memcpy(stageText, stage, length);
    return currentHook(currentContext, &thread, &stepCopy, stageText, static_cast<int>(length)) != 0;
}

}  // namespace detail
}  // namespace mathlib
