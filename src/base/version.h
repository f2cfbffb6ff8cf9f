#pragma once

// What "-version" prints and the splash screen shows.
inline constexpr const char *ZELK_VERSION = "Version 3.0.0";
inline constexpr const char *ZELK_BUILD_DATE = "Sep 14 2006";
inline constexpr const char *ZELK_BUILD_TIME = "14:42:45";
inline constexpr const char *ZELK_BUILD_KIND = "Release";
