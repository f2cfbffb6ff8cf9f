#pragma once

#include <QString>

#include <cstddef>

// The executable's own absolute path as the system knows it (/proc/self/exe), symbolic links
// resolved; empty when the system cannot tell.
QString executablePathFromSystem();

// Without a display server the toolkit would abort when the application object is made; the
// windowless roads (version, batch jobs) must work there, so fall back to the minimal
// platform unless the user chose one. Not the offscreen one: it sets up the system's fonts,
// which nothing windowless draws with (an export's last 15 ms went to tearing them down).
void useWindowlessPlatformWithoutDisplay();

// "-debug": the log already goes to standard error, which a terminal shows; make every line
// appear at once. Call before anything is written to standard error.
void openDebugConsole();

// Memory for bytes about to be written in one go (a stream read into memory): its pages are
// made ready in one system call instead of one fault at a time as the copy first touches them,
// which costs far more on virtual machines. Throws std::bad_alloc as new[] would.
class PrefaultedBuffer
{
public:
    explicit PrefaultedBuffer(std::size_t size);
    ~PrefaultedBuffer();
    PrefaultedBuffer(const PrefaultedBuffer &) = delete;
    PrefaultedBuffer &operator=(const PrefaultedBuffer &) = delete;

    unsigned char *data() const { return _data; }

private:
    unsigned char *_data;
    std::size_t _size;
};
