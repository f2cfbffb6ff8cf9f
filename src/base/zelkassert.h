#pragma once

// Always-on assertion for programming errors (broken invariants, bad arguments from our
// own code). Never use it on data read from a file or typed by a user.
#define ZELK_ASSERT(condition)                                                                               \
    ((condition) ? static_cast<void>(0) : zelkAssertFailed(#condition, __FILE__, __LINE__))

// Prints "Assertion failed: <condition> (<source without extension>:<line>)" and aborts.
[[noreturn]] void zelkAssertFailed(const char *condition, const char *file, int line);
