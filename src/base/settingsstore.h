#pragma once

// The preference store this program keeps its settings in ("Zelk", "prefs"): the registry of
// songs and mixes seen, the recent files and what the window remembers. Every reader and
// writer of the store names it from here.
inline constexpr char PREFS_COMPANY[] = "Zelk";
inline constexpr char PREFS_PRODUCT[] = "prefs";
