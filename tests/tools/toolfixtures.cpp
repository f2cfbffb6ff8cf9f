/*
 * Makes the input files for the tool tests, renders songs as text and runs the command inside the
 * test process. writeAudio() and writeOgg() share one generated sine, so tests can expect the same
 * pitch and levels whatever the container. describe() walks the song from its tracks and images
 * down to single mix states and automation points, printing options beneath their owner. run()
 * gives the command two temporary files in place of the console and reads them back once it has
 * returned.
 */
#include "toolfixtures.h"

#include "base/refcountbuffer.h"
#include "support/audiofixtures.h"
#include "zelksongcommand.h"

#include <QFile>
#include <QImage>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace toolfixtures {

namespace {

// Interleaved samples of a sine with peak 0.5 on the first channel and 0.25 on the second.
// Channels from the third on are silent, so a three-channel file still has a valid layout. The
// different levels let a test tell left from right.
std::vector<float> signal(int rate, int channels, long frames, double hz)
{
    std::vector<float> out(static_cast<std::size_t>(frames) * channels);
    for (long i = 0; i < frames; ++i) {
        const float v = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
        out[static_cast<std::size_t>(i) * channels] = v;
        if (channels > 1)
            out[static_cast<std::size_t>(i) * channels + 1] = v / 2;
        for (int c = 2; c < channels; ++c)
            out[static_cast<std::size_t>(i) * channels + c] = 0;
    }
    return out;
}

std::string text(const QString &s)
{
    return s.toStdString();
}

// Prints the options in their stored order, so two sets with the same entries in another order
// give different text. "file_length" is skipped, and a difference in that option alone does not
// show.
void options(std::ostringstream &out, const Options *o, const std::string &indent)
{
    for (U32 i = 0; i < o->size(); ++i) {
        if (o->key(i) != "file_length")
            out << indent << "option " << text(o->key(i)) << "=" << text(o->value(i)) << "\n";
    }
}

// Returns all that was written to the file and closes it, so the caller must not use the handle
// again.
std::string readStream(FILE *file)
{
    // The C library requires a flush or a repositioning between writing to a stream and reading
    // from it, and the reading has to start at the beginning.
    std::fflush(file);
    std::rewind(file);
    std::string result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        result.append(buffer, n);
    std::fclose(file);
    return result;
}

} // namespace

void writeAudio(const QString &path, int format, int rate, int channels, long frames, double hz)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    // The caller passes the major format only, since the 16-bit sample type is added here.
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error(std::string("cannot write ") + path.toStdString() + ": " +
                                 sf_strerror(nullptr));
    const std::vector<float> samples = signal(rate, channels, frames, hz);
    // The count is in frames, not samples: the buffer holds frames * channels floats.
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
}

// Returns the same bytes it writes, so a test can compare a copied stream with its source without
// reading the file back.
QByteArray writeOgg(const QString &path, int rate, int channels, long frames, double hz)
{
    // The encoder takes the channels before the rate, the other way round from signal().
    const QByteArray ogg = audiofixtures::encode(signal(rate, channels, frames, hz), channels, rate, 0.2f);
    writeFile(path, ogg);
    return ogg;
}

void writePng(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The colour follows from the size, so pictures of different sizes usually differ in colour
    // too: 300 x 20 gives red 44 and green 20.
    image.fill(QColor(width % 256, height % 256, 90));
    if (!image.save(path, "PNG"))
        throw std::runtime_error("cannot write " + path.toStdString());
}

std::string describe(const Song *song)
{
    std::ostringstream out;
    // Nine significant digits are enough to tell any two different floats apart; the default of
    // six would print some close values alike.
    out << std::setprecision(9);
    out << "song " << text(song->name()) << " uuid=" << text(song->uuid())
        << " parent=" << text(song->parentUuid()) << " a=" << text(song->descriptionA())
        << " b=" << text(song->descriptionB()) << " min=" << song->minimumLevel()
        << " active=" << text(song->activeMixName()) << "\n";
    options(out, song->options(), "  ");
    for (Track *t : song->tracks()->items()) {
        out << "track " << text(t->name()) << " order=" << t->order() << " type=" << text(t->audioType())
            << "\n";
        options(out, t->options(), "  ");
    }
    for (Image *i : song->images()->items()) {
        // An image is represented by its stored byte count and its decoded size. The pixels are
        // not printed.
        const RefCountBuffer *data = i->data();
        out << "image " << text(i->name()) << " bytes=" << data->size() << " " << i->toImage().width() << "x"
            << i->toImage().height() << "\n";
        options(out, i->options(), "  ");
    }
    for (Section *s : song->sections()->items()) {
        out << "section " << text(s->name()) << " label=" << text(s->label()) << " pos=" << s->position()
            << " len=" << s->length() << "\n";
        options(out, s->options(), "  ");
        for (Group *g : s->groups()->items()) {
            out << "  group " << text(g->name()) << " " << g->min() << ".." << g->max() << "\n";
            options(out, g->options(), "    ");
        }
        // Parts are held in two levels: named maps, each with its own parts. The name of the outer
        // map is printed first to show which one the parts belong to.
        for (ZelkMap<Part> *map : s->parts()->items()) {
            out << "  parts of " << text(map->name()) << "\n";
            for (Part *p : map->items()) {
                out << "    part " << text(p->name()) << " " << p->start() << ".." << p->end()
                    << " group=" << text(p->group()) << "\n";
                options(out, p->options(), "      ");
            }
        }
    }
    for (Mix *m : song->mixes()->items()) {
        out << "mix " << text(m->name()) << " creator=" << text(m->creator()) << " builtin=" << m->isBuiltIn()
            << "\n";
        options(out, m->options(), "  ");
        for (MixSection *e : m->mixSections()->items()) {
            out << "  entry " << text(e->name()) << "\n";
            options(out, e->options(), "    ");
            // Mix states are nested the same way, but both names go on one line, as in
            // "outer/inner=on".
            for (ZelkMap<MixPart> *states : e->parts()->items()) {
                for (MixPart *state : states->items()) {
                    out << "    " << text(states->name()) << "/" << text(state->name()) << "="
                        << (state->isOn() ? "on" : "off") << "\n";
                    options(out, state->options(), "      ");
                }
            }
        }
        for (MixTrack *mt : m->mixTracks()->items()) {
            out << "  mixtrack " << text(mt->name()) << "\n";
            options(out, mt->options(), "    ");
            for (Automation *a : mt->automations()->items()) {
                out << "    automation " << text(a->name()) << ":";
                // All points of an automation share one line as position=value pairs, such as "
                // 0=1 44100=0.5".
                const Levels *levels = a->levels();
                for (U32 i = 0; i < levels->size(); ++i)
                    out << " " << levels->position(i) << "=" << levels->value(i);
                out << "\n";
                options(out, a->options(), "      ");
            }
        }
    }
    return out.str();
}

// Returns the command's exit code. Either output pointer may be null if the caller does not need
// that text.
int run(const QStringList &arguments, std::string *out, std::string *err)
{
    FILE *o = std::tmpfile();
    FILE *e = std::tmpfile();
    const int code = ZelkSongCommand::run(arguments, o, e);
    // Both streams are read even when the caller wants neither, because readStream() is also what
    // closes them, and closing a tmpfile() deletes it.
    const std::string outText = readStream(o);
    const std::string errText = readStream(e);
    if (out)
        *out = outText;
    if (err)
        *err = errText;
    return code;
}

} // namespace toolfixtures
