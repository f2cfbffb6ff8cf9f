#pragma once

// The start-up splash screen stays above the other windows, so a box or dialog shown while it
// is up would sit hidden under it, waiting for an answer. Closes every splash screen of the
// application; call before showing a box or dialog. GUI thread only.
void closeSplash();
