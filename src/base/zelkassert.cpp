#include "base/zelkassert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void zelkAssertFailed(const char *condition, const char *file, int line)
{
    // The build maps __FILE__ to a project-relative path; drop the extension so the
    // message names the module ("src/logger").
    const char *dot = std::strrchr(file, '.');
    const int stemLength = dot ? static_cast<int>(dot - file) : static_cast<int>(std::strlen(file));
    std::fprintf(stderr, "Assertion failed: %s (%.*s:%d)\n", condition, stemLength, file, line);
    std::fflush(stderr);
    std::abort();
}
