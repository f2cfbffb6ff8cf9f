#pragma once

// Code elsewhere in the process (Qt's string hashing, for one) may return with the upper
// halves of the vector registers still in use. On some processors every SSE instruction then
// waits on them, and the decoder and the mixing run at about half speed until they are
// cleared. The render path clears them before it starts; a no-op where this does not apply.
void clearUpperVectorState();
