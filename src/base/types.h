#pragma once

#include <cstdint>

// Frame positions and lengths, indexes, counts and the song file format's numbers.
using U32 = std::uint32_t;
