#pragma once

// What saving a song writes: bits of a save-flags value, set by the command line ("-chain",
// "-xml", art mode) and passed to whatever saves.
enum SaveFlag : int {
    // The whole song, with the audio of every track copied into the file. Without it a save
    // writes the active mix as a mix file.
    SAVE_CHAINED = 1,
    // XML output, which this program refuses.
    SAVE_XML = 4,
};
