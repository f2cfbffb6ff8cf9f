#include "stems/stemanalysis.h"

#include "base/zelkerror.h"
#include "stems/audiostream.h"

#include <samplerate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <deque>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

namespace {

// The analysis runs on the mono sum at a quarter of the song's rate: the beats, harmony and
// timbre that mark sections lie well below 5.5 kHz.
constexpr long ARATE = 11025;
constexpr int HOP = 256;         // onset, timbre and loudness frames: 43 a second
constexpr int WINDOW = 1024;     // their window
constexpr int CHROMA_HOP = 1024; // harmony frames: 10.8 a second
constexpr int CHROMA_WINDOW = 2048;
constexpr int BANDS = 12;
constexpr double FPS = static_cast<double>(ARATE) / HOP;
constexpr double SONG_RATE = StemSet::RATE;

// Radix-2 FFT of a power-of-two size, with its tables.
class Fft
{
public:
    explicit Fft(int size)
        : _size(size), _twiddles(static_cast<std::size_t>(size / 2)), _window(static_cast<std::size_t>(size))
    {
        for (int i = 0; i < size / 2; ++i)
            _twiddles[static_cast<std::size_t>(i)] =
                std::polar(1.0f, static_cast<float>(-2.0 * M_PI * i / size));
        for (int i = 0; i < size; ++i)
            _window[static_cast<std::size_t>(i)] =
                static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / size));
        _work.resize(static_cast<std::size_t>(size));
    }

    // Magnitudes of bins 0..size/2 of the windowed input.
    void magnitudes(const float *in, std::vector<float> &out)
    {
        const int n = _size;
        for (int i = 0, j = 0; i < n; ++i) {
            _work[static_cast<std::size_t>(j)] = {in[i] * _window[static_cast<std::size_t>(i)], 0.0f};
            // Bit reversal, walked alongside.
            int bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
        }
        for (int length = 2; length <= n; length <<= 1) {
            const int half = length / 2, step = n / length;
            for (int start = 0; start < n; start += length) {
                for (int k = 0; k < half; ++k) {
                    const std::complex<float> t = _twiddles[static_cast<std::size_t>(k * step)] *
                                                  _work[static_cast<std::size_t>(start + k + half)];
                    const std::complex<float> u = _work[static_cast<std::size_t>(start + k)];
                    _work[static_cast<std::size_t>(start + k)] = u + t;
                    _work[static_cast<std::size_t>(start + k + half)] = u - t;
                }
            }
        }
        out.resize(static_cast<std::size_t>(n / 2 + 1));
        for (int i = 0; i <= n / 2; ++i)
            out[static_cast<std::size_t>(i)] = std::abs(_work[static_cast<std::size_t>(i)]);
    }

private:
    int _size;
    std::vector<std::complex<float>> _twiddles;
    std::vector<float> _window;
    std::vector<std::complex<float>> _work;
};

// Features of the mono sum, fed in order, frame by frame.
class FeatureStream
{
public:
    FeatureStream() : _fft(WINDOW), _chromaFft(CHROMA_WINDOW)
    {
        // Bands spaced evenly in log frequency from 60 Hz to 5 kHz.
        for (int b = 0; b <= BANDS; ++b) {
            const double hz = 60.0 * std::pow(5000.0 / 60.0, static_cast<double>(b) / BANDS);
            _bandEdges.push_back(std::max(1, static_cast<int>(std::lround(hz * WINDOW / ARATE))));
        }
        for (int bin = 0; bin <= CHROMA_WINDOW / 2; ++bin) {
            const double hz = static_cast<double>(bin) * ARATE / CHROMA_WINDOW;
            if (hz < 80 || hz > 2000) {
                _pitchClass.push_back(-1);
                continue;
            }
            const double midi = 69 + 12 * std::log2(hz / 440.0);
            _pitchClass.push_back(static_cast<int>(std::lround(midi)) % 12);
        }
    }

    void add(const float *samples, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            _buffer.push_back(samples[i]);
            ++_received;
            _square += static_cast<double>(samples[i]) * samples[i];
            if (_received % HOP == 0) {
                level.push_back(static_cast<float>(std::sqrt(_square / HOP)));
                _square = 0;
            }
            if (_received >= WINDOW && (_received - WINDOW) % HOP == 0)
                frame();
            if (_received >= CHROMA_WINDOW && (_received - CHROMA_WINDOW) % CHROMA_HOP == 0)
                chromaFrame();
            if (_buffer.size() > static_cast<std::size_t>(CHROMA_WINDOW) * 2)
                _buffer.erase(_buffer.begin(), _buffer.end() - CHROMA_WINDOW);
        }
    }

    // Per frame (HOP apart; frame k's window centred on k * HOP + WINDOW / 2).
    std::vector<float> flux, lowFlux, loudness;
    // RMS of each HOP samples, from the start.
    std::vector<float> level;
    std::vector<std::array<float, BANDS>> bands;
    // Per harmony frame (CHROMA_HOP apart, centred on m * CHROMA_HOP + CHROMA_WINDOW / 2).
    std::vector<std::array<float, 12>> chroma;

private:
    void frame()
    {
        const float *window = &*(_buffer.end() - WINDOW);
        _fft.magnitudes(window, _magnitudes);
        double rise = 0, lowRise = 0, energy = 0;
        const std::size_t lowEnd = static_cast<std::size_t>(200.0 * WINDOW / ARATE);
        _compressed.resize(_magnitudes.size());
        for (std::size_t i = 1; i < _magnitudes.size(); ++i) {
            const float m = _magnitudes[i];
            energy += static_cast<double>(m) * m;
            const float c = std::log1p(100.0f * m);
            if (!_previous.empty()) {
                const float d = c - _previous[i];
                if (d > 0) {
                    rise += d;
                    if (i <= lowEnd)
                        lowRise += d;
                }
            }
            _compressed[i] = c;
        }
        _previous = _compressed;
        flux.push_back(static_cast<float>(rise));
        lowFlux.push_back(static_cast<float>(lowRise));
        loudness.push_back(static_cast<float>(10 * std::log10(energy + 1e-9)));
        std::array<float, BANDS> band{};
        for (int b = 0; b < BANDS; ++b) {
            double sum = 0;
            for (int i = _bandEdges[static_cast<std::size_t>(b)];
                 i < std::max(_bandEdges[static_cast<std::size_t>(b) + 1],
                              _bandEdges[static_cast<std::size_t>(b)] + 1);
                 ++i)
                sum += static_cast<double>(_magnitudes[static_cast<std::size_t>(i)]) *
                       _magnitudes[static_cast<std::size_t>(i)];
            band[static_cast<std::size_t>(b)] = static_cast<float>(std::log10(sum + 1e-6));
        }
        bands.push_back(band);
    }

    void chromaFrame()
    {
        const float *window = &*(_buffer.end() - CHROMA_WINDOW);
        _chromaFft.magnitudes(window, _magnitudes);
        std::array<float, 12> c{};
        for (std::size_t i = 0; i < _magnitudes.size(); ++i) {
            if (_pitchClass[i] >= 0)
                c[static_cast<std::size_t>(_pitchClass[i])] += _magnitudes[i] * _magnitudes[i];
        }
        chroma.push_back(c);
    }

    Fft _fft, _chromaFft;
    std::vector<int> _bandEdges;
    std::vector<int> _pitchClass;
    std::vector<float> _buffer;
    long long _received = 0;
    double _square = 0;
    std::vector<float> _magnitudes, _compressed, _previous;
};

// Loudness of a track over time: mean square per frame of the features' hop.
struct TrackLevels
{
    std::vector<float> meanSquare;
};

// A stem read block by block, its channels summed to mono and its loudness kept.
class Reader
{
public:
    Reader(const StemSet::Stem &stem, bool keepLevels)
        : _stem(stem), _audio(AudioStream::open(stem.path, stem.stream)), _keepLevels(keepLevels)
    {
        _framesPerLevel = static_cast<double>(_audio->rate()) * HOP / ARATE;
        _levelEnd = _framesPerLevel;
    }

    long rate() const { return _audio->rate(); }
    const TrackLevels &levels() const { return _levels; }

    // Reads `frames` frames (silence after the end) and adds their mono sum to mono.
    void readInto(float *mono, long frames)
    {
        const int channels = _audio->channels();
        _buffer.resize(static_cast<std::size_t>(frames) * channels);
        long got = 0;
        while (!_ended && got < frames) {
            const long n = _audio->read(_buffer.data() + got * channels, frames - got);
            if (n <= 0)
                _ended = true;
            got += std::max(0L, n);
        }
        std::fill(_buffer.begin() + got * channels, _buffer.end(), 0.0f);
        for (long i = 0; i < frames; ++i) {
            float square = 0, sum = 0;
            for (int c = 0; c < channels; ++c) {
                float v = _buffer[static_cast<std::size_t>(i * channels + c)];
                if (!std::isfinite(v))
                    v = 0;
                sum += v;
                square += v * v;
            }
            mono[i] += sum / static_cast<float>(channels);
            if (_keepLevels) {
                _square += square / static_cast<float>(channels);
                ++_inLevel;
                if (static_cast<double>(++_position) >= _levelEnd) {
                    _levels.meanSquare.push_back(static_cast<float>(_square / static_cast<double>(_inLevel)));
                    _square = 0;
                    _inLevel = 0;
                    _levelEnd += _framesPerLevel;
                }
            }
        }
    }

private:
    const StemSet::Stem &_stem;
    std::unique_ptr<AudioStream> _audio;
    bool _keepLevels;
    bool _ended = false;
    std::vector<float> _buffer;
    TrackLevels _levels;
    double _framesPerLevel = 1;
    double _square = 0;
    long long _inLevel = 0;
    long long _position = 0;
    double _levelEnd = 1;
};

struct RateGroup
{
    long rate = 0;
    std::vector<std::size_t> readers;
    SRC_STATE *resampler = nullptr;
    std::vector<float> sum;
    std::deque<float> out;
    ~RateGroup() { src_delete(resampler); }
};

struct Streamed
{
    FeatureStream features;
    std::vector<TrackLevels> levels;
};

Streamed stream(const StemSet &stems, const StemAnalysis::Settings &settings)
{
    std::vector<std::unique_ptr<Reader>> readers;
    for (const auto &stem : stems.tracks)
        readers.push_back(std::make_unique<Reader>(stem, true));
    // The stem file's own mix is the sum to analyse; the tracks then give their levels only.
    std::unique_ptr<Reader> mixReader;
    if (stems.mix)
        mixReader = std::make_unique<Reader>(*stems.mix, false);

    std::vector<std::unique_ptr<RateGroup>> groups;
    auto groupFor = [&](long rate) -> RateGroup & {
        for (auto &group : groups) {
            if (group->rate == rate)
                return *group;
        }
        auto group = std::make_unique<RateGroup>();
        group->rate = rate;
        int error = 0;
        group->resampler = src_new(SRC_SINC_FASTEST, 1, &error);
        if (!group->resampler)
            throw ZelkError(QString("Unable to set up the resampler: ") + src_strerror(error));
        groups.push_back(std::move(group));
        return *groups.back();
    };
    std::vector<RateGroup *> groupOf;
    for (const auto &reader : readers)
        groupOf.push_back(&groupFor(reader->rate()));
    RateGroup *mixGroup = nullptr;
    if (mixReader) {
        // A group of its own: only the mix is summed into it.
        auto group = std::make_unique<RateGroup>();
        group->rate = mixReader->rate();
        int error = 0;
        group->resampler = src_new(SRC_SINC_FASTEST, 1, &error);
        if (!group->resampler)
            throw ZelkError(QString("Unable to set up the resampler: ") + src_strerror(error));
        mixGroup = group.get();
        groups.push_back(std::move(group));
    }

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::max<std::size_t>(
        1, std::min<std::size_t>(settings.jobs ? settings.jobs : cores, readers.size()));
    const double seconds = static_cast<double>(stems.frames) / SONG_RATE;
    const long blocks = static_cast<long>(std::ceil(seconds));
    Streamed result;
    // Per worker, per group: the block's partial sum.
    std::vector<std::vector<std::vector<float>>> partial(workers,
                                                         std::vector<std::vector<float>>(groups.size()));
    std::vector<float> resampled;
    for (long block = 0; block < blocks; ++block) {
        // One second a block, at each stem's own rate.
        for (std::size_t w = 0; w < workers; ++w) {
            for (std::size_t g = 0; g < groups.size(); ++g)
                partial[w][g].assign(static_cast<std::size_t>(groups[g]->rate), 0.0f);
        }
        std::vector<std::string> errors(workers);
        auto work = [&](std::size_t w) {
            try {
                for (std::size_t r = w; r < readers.size(); r += workers) {
                    std::size_t g = 0;
                    while (groups[g].get() != groupOf[r])
                        ++g;
                    std::vector<float> scratch;
                    float *target = partial[w][g].data();
                    if (mixGroup) {
                        scratch.assign(partial[w][g].size(), 0.0f);
                        target = scratch.data();
                    }
                    readers[r]->readInto(target, groupOf[r]->rate);
                }
                if (w == 0 && mixReader) {
                    std::size_t g = 0;
                    while (groups[g].get() != mixGroup)
                        ++g;
                    mixReader->readInto(partial[w][g].data(), mixGroup->rate);
                }
            } catch (const ZelkError &error) {
                errors[w] = error.message().toStdString();
            } catch (const std::bad_alloc &) {
                errors[w] = "not enough memory to read the stems";
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t w = 1; w < workers; ++w)
            threads.emplace_back(work, w);
        work(0);
        for (std::thread &thread : threads)
            thread.join();
        for (const std::string &error : errors) {
            if (!error.empty())
                throw ZelkError(QString::fromStdString(error));
        }

        const bool last = block + 1 == blocks;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            RateGroup &group = *groups[g];
            group.sum.assign(static_cast<std::size_t>(group.rate), 0.0f);
            for (std::size_t w = 0; w < workers; ++w) {
                for (std::size_t i = 0; i < group.sum.size(); ++i)
                    group.sum[i] += partial[w][g][i];
            }
            const double ratio = static_cast<double>(ARATE) / group.rate;
            resampled.resize(static_cast<std::size_t>(ARATE) + 4096);
            SRC_DATA data = {};
            data.data_in = group.sum.data();
            data.input_frames = group.rate;
            data.src_ratio = ratio;
            data.end_of_input = last ? 1 : 0;
            while (true) {
                data.data_out = resampled.data();
                data.output_frames = static_cast<long>(resampled.size());
                if (const int error = src_process(group.resampler, &data))
                    throw ZelkError(QString("Unable to resample the stems: ") + src_strerror(error));
                group.out.insert(group.out.end(), resampled.begin(),
                                 resampled.begin() + data.output_frames_gen);
                data.data_in += data.input_frames_used;
                data.input_frames -= data.input_frames_used;
                if (data.input_frames == 0 && (!last || data.output_frames_gen == 0))
                    break;
                if (data.input_frames_used == 0 && data.output_frames_gen == 0)
                    break;
            }
        }
        // The groups' sums, as far as every group has come.
        std::size_t ready = SIZE_MAX;
        for (const auto &group : groups) {
            if (!mixGroup || group.get() == mixGroup)
                ready = std::min(ready, group->out.size());
        }
        std::vector<float> sum(ready, 0.0f);
        for (auto &group : groups) {
            if (mixGroup && group.get() != mixGroup) {
                group->out.clear();
                continue;
            }
            for (std::size_t i = 0; i < ready; ++i)
                sum[i] += group->out[i];
            group->out.erase(group->out.begin(), group->out.begin() + static_cast<std::ptrdiff_t>(ready));
        }
        result.features.add(sum.data(), sum.size());
        if (settings.progress && !settings.progress(static_cast<double>(block + 1) / blocks))
            throw ZelkError("Stopped");
    }
    for (const auto &reader : readers)
        result.levels.push_back(reader->levels());
    return result;
}

// ---- tempo and beats

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// The onset strength: the flux less its local mean, half-wave rectified.
std::vector<double> onsetStrength(const std::vector<float> &flux)
{
    const std::size_t n = flux.size();
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + flux[i];
    const std::size_t half = static_cast<std::size_t>(FPS / 2);
    std::vector<double> onset(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = i > half ? i - half : 0, b = std::min(n, i + half + 1);
        const double mean = (prefix[b] - prefix[a]) / static_cast<double>(b - a);
        onset[i] = std::max(0.0, flux[i] - mean);
    }
    return onset;
}

double interpolate(const std::vector<double> &values, double at)
{
    if (at < 0 || at >= static_cast<double>(values.size() - 1))
        return 0;
    const std::size_t i = static_cast<std::size_t>(at);
    const double f = at - static_cast<double>(i);
    return values[i] * (1 - f) + values[i + 1] * f;
}

// The beat period in frames: the period whose multiples the onsets' autocorrelation favours
// most, weighed towards 120 beats a minute (musicians' tempos cluster there).
double findPeriod(const std::vector<double> &onset)
{
    // Enough of the song for a steady tempo; the autocorrelation costs its square.
    const std::size_t n = std::min<std::size_t>(onset.size(), static_cast<std::size_t>(FPS * 300));
    const std::size_t maxLag = std::min<std::size_t>(n / 2, static_cast<std::size_t>(FPS * 24));
    if (maxLag < static_cast<std::size_t>(FPS * 2))
        return FPS * 60 / 120;
    std::vector<double> ac(maxLag + 1, 0.0);
    for (std::size_t lag = 1; lag <= maxLag; ++lag) {
        double sum = 0;
        for (std::size_t i = lag; i < n; ++i)
            sum += onset[i] * onset[i - lag];
        ac[lag] = sum / static_cast<double>(n - lag);
    }
    // Without onsets (silence, a drone) there is no tempo to find.
    if (*std::max_element(ac.begin() + 1, ac.end()) <= 0)
        return FPS * 60 / 120;
    double best = FPS * 60 / 120, bestScore = -1;
    for (double bpm = 50; bpm <= 210; bpm += 0.02) {
        const double period = FPS * 60 / bpm;
        double sum = 0;
        int count = 0;
        for (double lag = period; lag < static_cast<double>(maxLag); lag += period, ++count)
            sum += interpolate(ac, lag);
        if (count == 0)
            continue;
        const double octaves = std::log2(bpm / 120.0);
        const double score = sum / count * std::exp(-0.5 * octaves * octaves / (0.9 * 0.9));
        if (score > bestScore) {
            bestScore = score;
            best = period;
        }
    }
    return best;
}

// The offset (in frames) of a grid of the given period that meets the most onset strength.
double findPhase(const std::vector<double> &onset, double period,
                 const std::vector<double> *weights = nullptr)
{
    double best = 0, bestScore = -1;
    for (double phase = 0; phase < period; phase += 0.25) {
        double sum = 0;
        for (double at = phase; at < static_cast<double>(onset.size()); at += period)
            sum += interpolate(onset, at) * (weights ? interpolate(*weights, at) : 1.0);
        if (sum > bestScore) {
            bestScore = sum;
            best = phase;
        }
    }
    return best;
}

// Frames of the features to song frames: frame k's window is centred on k * HOP + WINDOW / 2.
double frameToSong(double frame)
{
    return (frame * HOP + WINDOW / 2.0) * SONG_RATE / ARATE;
}

template <std::size_t N>
std::array<float, N> meanOver(const std::vector<std::array<float, N>> &frames, double from, double to)
{
    std::array<float, N> mean{};
    const long a = std::max(0L, static_cast<long>(std::floor(from)));
    const long b = std::min(static_cast<long>(frames.size()), static_cast<long>(std::ceil(to)));
    for (long i = a; i < b; ++i) {
        for (std::size_t d = 0; d < N; ++d)
            mean[d] += frames[static_cast<std::size_t>(i)][d];
    }
    if (b > a) {
        for (float &v : mean)
            v /= static_cast<float>(b - a);
    }
    return mean;
}

double cosineDistance(const float *a, const float *b, std::size_t n)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    if (aa <= 0 || bb <= 0)
        return aa <= 0 && bb <= 0 ? 0.0 : 1.0;
    return 1.0 - ab / std::sqrt(aa * bb);
}

// Song frame to harmony frame (centred on m * CHROMA_HOP + CHROMA_WINDOW / 2).
double songToChroma(double frames)
{
    return (frames * ARATE / SONG_RATE - CHROMA_WINDOW / 2.0) / CHROMA_HOP;
}

double songToFrame(double frames)
{
    return (frames * ARATE / SONG_RATE - WINDOW / 2.0) / HOP;
}

// ---- sections

struct BarFeatures
{
    std::array<float, 12> chroma{};
    std::array<float, BANDS> bands{};
    float loudness = 0;
    // Per track, 0 (silent) to 1 (full scale).
    std::vector<float> activity;
    // Per track, its loudness at each sixteenth of the bar, scaled to unit length: the rhythm
    // it plays (a drum pattern that changes marks a section even when the chords do not).
    std::vector<std::array<float, 16>> groove;
};

constexpr double SILENT_DB = -60;

// The level a track holds through most of a stretch: the median, so that a note ringing over
// from the bar before does not count as playing.
float levelOver(const TrackLevels &levels, double from, double to)
{
    const long a = std::max(0L, static_cast<long>(std::floor(from)));
    const long b = std::min(static_cast<long>(levels.meanSquare.size()), static_cast<long>(std::ceil(to)));
    if (b <= a)
        return 0.0f;
    std::vector<float> values(levels.meanSquare.begin() + a, levels.meanSquare.begin() + b);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                     values.end());
    const double db = std::max(SILENT_DB, 10 * std::log10(values[values.size() / 2] + 1e-12));
    return static_cast<float>(1.0 - db / SILENT_DB);
}

// Distances between every two bars, each kind of feature scaled by its own typical distance
// so that harmony, timbre and the tracks that play weigh alike.
std::vector<std::vector<double>> barDistances(const std::vector<BarFeatures> &bars)
{
    const std::size_t n = bars.size();
    // Timbre and loudness as standard scores over the song.
    std::vector<std::array<float, BANDS + 1>> timbre(n);
    for (std::size_t d = 0; d <= BANDS; ++d) {
        double mean = 0, square = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const float v = d < BANDS ? bars[i].bands[d] : bars[i].loudness / 10.0f;
            timbre[i][d] = v;
            mean += v;
            square += static_cast<double>(v) * v;
        }
        mean /= static_cast<double>(n);
        const double sd = std::sqrt(std::max(1e-6, square / static_cast<double>(n) - mean * mean));
        for (std::size_t i = 0; i < n; ++i)
            timbre[i][d] = static_cast<float>((timbre[i][d] - mean) / std::max(sd, 0.05));
    }
    std::vector<std::vector<double>> kinds[3];
    for (auto &kind : kinds)
        kind.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double c = cosineDistance(bars[i].chroma.data(), bars[j].chroma.data(), 12);
            double t = 0;
            for (std::size_t d = 0; d <= BANDS; ++d)
                t += (timbre[i][d] - timbre[j][d]) * (timbre[i][d] - timbre[j][d]);
            double a = 0;
            for (std::size_t k = 0; k < bars[i].activity.size(); ++k) {
                const double diff = bars[i].activity[k] - bars[j].activity[k];
                a += diff * diff;
            }
            kinds[0][i][j] = kinds[0][j][i] = c;
            kinds[1][i][j] = kinds[1][j][i] = std::sqrt(t / (BANDS + 1));
            kinds[2][i][j] = kinds[2][j][i] =
                std::sqrt(a / std::max<std::size_t>(1, bars[i].activity.size()));
        }
    }
    const double weights[3] = {1.0, 1.0, 1.5};
    std::vector<std::vector<double>> distance(n, std::vector<double>(n, 0.0));
    for (int k = 0; k < 3; ++k) {
        std::vector<double> all;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j)
                all.push_back(kinds[k][i][j]);
        }
        const double typical = std::max(1e-6, median(all));
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j)
                distance[i][j] += weights[k] * std::min(4.0, kinds[k][i][j] / typical);
        }
    }
    return distance;
}

// How much the music changes at the start of bar i: the distance between the mean features of
// the bars before and after it, over windows of four and eight bars. Means over whole phrases
// see past the chords changing bar by bar within one part; each kind of feature is scaled by
// its own typical change so that harmony, timbre and the tracks that play weigh alike.
std::vector<double> novelty(const std::vector<BarFeatures> &bars, const std::vector<bool> &quiet)
{
    const long n = static_cast<long>(bars.size());
    const std::size_t tracks = bars.empty() ? 0 : bars[0].activity.size();
    // Timbre and loudness as standard scores over the song.
    std::vector<std::vector<double>> timbre(static_cast<std::size_t>(n), std::vector<double>(BANDS + 1));
    for (std::size_t d = 0; d <= BANDS; ++d) {
        double mean = 0, square = 0;
        for (long i = 0; i < n; ++i) {
            const double v = d < BANDS ? bars[static_cast<std::size_t>(i)].bands[d]
                                       : bars[static_cast<std::size_t>(i)].loudness / 10.0;
            timbre[static_cast<std::size_t>(i)][d] = v;
            mean += v;
            square += v * v;
        }
        mean /= static_cast<double>(n);
        const double sd = std::sqrt(std::max(1e-6, square / static_cast<double>(n) - mean * mean));
        for (long i = 0; i < n; ++i)
            timbre[static_cast<std::size_t>(i)][d] =
                std::clamp((timbre[static_cast<std::size_t>(i)][d] - mean) / std::max(sd, 0.05), -3.0, 3.0);
    }
    constexpr int KINDS = 5;
    std::vector<double> kinds[KINDS];
    for (auto &kind : kinds)
        kind.assign(static_cast<std::size_t>(n), 0.0);
    // The windows stay within a stretch of music: a quiet bar (a count-in, a break, the end
    // ringing out) is a boundary of its own and would outweigh everything near it.
    auto quietAt = [&](long k) { return quiet[static_cast<std::size_t>(k)]; };
    for (long i = 1; i < n; ++i) {
        if (quietAt(i) != quietAt(i - 1))
            continue;
        // Room on either side within the stretch; the windows are as wide on both sides, so
        // that whole phrases are compared with whole phrases.
        long left = 0, right = 0;
        while (left < 8 && i - left - 1 >= 0 && quietAt(i - left - 1) == quietAt(i))
            ++left;
        while (right < 8 && i + right < n && quietAt(i + right) == quietAt(i))
            ++right;
        // Two bars see where the instruments change, sharply; four and eight bars compare
        // whole phrases, so that chords changing bar by bar within a part do not count.
        for (long width : {2L, 4L, 8L}) {
            const long w = std::min({width, left, right});
            if (w < std::min(width, 4L))
                continue;
            const bool phrase = w >= 4;
            const long a0 = i - w, b1 = i + w;
            std::array<float, 12> chromaBefore{}, chromaAfter{};
            std::vector<double> tb(BANDS + 1, 0.0), ta(BANDS + 1, 0.0), ab(tracks, 0.0), aa(tracks, 0.0);
            auto add = [&](long k, std::array<float, 12> &chroma, std::vector<double> &t,
                           std::vector<double> &act, double weight) {
                const BarFeatures &bar = bars[static_cast<std::size_t>(k)];
                double norm = 0;
                for (float v : bar.chroma)
                    norm += static_cast<double>(v) * v;
                norm = norm > 0 ? std::sqrt(norm) : 1.0;
                for (std::size_t d = 0; d < 12; ++d)
                    chroma[d] += static_cast<float>(bar.chroma[d] / norm * weight);
                for (std::size_t d = 0; d <= BANDS; ++d)
                    t[d] += timbre[static_cast<std::size_t>(k)][d] * weight;
                for (std::size_t d = 0; d < tracks; ++d)
                    act[d] += bar.activity[d] * weight;
            };
            for (long k = a0; k < i; ++k)
                add(k, chromaBefore, tb, ab, 1.0 / static_cast<double>(i - a0));
            for (long k = i; k < b1; ++k)
                add(k, chromaAfter, ta, aa, 1.0 / static_cast<double>(b1 - i));
            double t = 0, act = 0;
            for (std::size_t d = 0; d <= BANDS; ++d)
                t += (tb[d] - ta[d]) * (tb[d] - ta[d]);
            for (std::size_t d = 0; d < tracks; ++d)
                act += (ab[d] - aa[d]) * (ab[d] - aa[d]);
            if (phrase)
                kinds[0][static_cast<std::size_t>(i)] +=
                    cosineDistance(chromaBefore.data(), chromaAfter.data(), 12);
            kinds[1][static_cast<std::size_t>(i)] += std::sqrt(t / (BANDS + 1));
            kinds[2][static_cast<std::size_t>(i)] += std::sqrt(act / std::max<std::size_t>(1, tracks));
            // Each track's rhythm over the window, before against after.
            double groove = 0;
            for (std::size_t d = 0; d < tracks; ++d) {
                std::array<float, 16> gb{}, ga{};
                for (long k = a0; k < i; ++k)
                    for (std::size_t p = 0; p < 16; ++p)
                        gb[p] += bars[static_cast<std::size_t>(k)].groove[d][p];
                for (long k = i; k < b1; ++k)
                    for (std::size_t p = 0; p < 16; ++p)
                        ga[p] += bars[static_cast<std::size_t>(k)].groove[d][p];
                groove += cosineDistance(gb.data(), ga.data(), 16);
            }
            kinds[3][static_cast<std::size_t>(i)] += groove / std::max<std::size_t>(1, tracks);
            // The harmony bar by bar against the same bar of the phrase before: repeated
            // material (a chord loop) keeps it low, a new progression over the same chords not.
            double aligned = 0;
            for (long k = 0; k < w && phrase; ++k)
                aligned += cosineDistance(bars[static_cast<std::size_t>(a0 + k)].chroma.data(),
                                          bars[static_cast<std::size_t>(i + k)].chroma.data(), 12);
            kinds[4][static_cast<std::size_t>(i)] += aligned / static_cast<double>(w);
        }
    }
    const double weights[KINDS] = {0.5, 1.0, 1.5, 1.5, 1.0};
    std::vector<double> curve(static_cast<std::size_t>(n), 0.0);
    for (int k = 0; k < KINDS; ++k) {
        std::vector<double> inner(kinds[k].begin() + 1, kinds[k].end());
        const double typical = std::max(1e-6, median(inner));
        for (long i = 1; i < n; ++i)
            curve[static_cast<std::size_t>(i)] +=
                weights[k] * std::min(6.0, kinds[k][static_cast<std::size_t>(i)] / typical);
    }
    return curve;
}

std::vector<std::size_t> pickBoundaries(std::vector<double> curve, const std::vector<bool> &quiet)
{
    const std::size_t n = curve.size();
    std::vector<double> inner;
    for (std::size_t i = 1; i < n; ++i) {
        if (quiet[i] == quiet[i - 1])
            inner.push_back(curve[i]);
    }
    if (inner.empty())
        return {};
    double mean = 0, top = 0;
    for (double v : inner) {
        mean += v;
        top = std::max(top, v);
    }
    mean /= static_cast<double>(inner.size());
    const double threshold = std::max(mean, 0.3 * top);
    // Where the music falls quiet or starts again is a boundary whatever else changes.
    for (std::size_t i = 1; i < n; ++i) {
        if (quiet[i] != quiet[i - 1])
            curve[i] = std::max(top, 1.0) * 10;
    }
    std::vector<std::size_t> peaks;
    for (std::size_t i = 1; i < n; ++i) {
        bool peak = curve[i] > threshold && curve[i] > 0;
        for (std::size_t j = (i > 2 ? i - 2 : 0); j <= std::min(n - 1, i + 2) && peak; ++j)
            peak = j == i || curve[j] < curve[i] || (curve[j] == curve[i] && j > i);
        if (peak)
            peaks.push_back(i);
    }
    // The strongest first; a section inside the song lasts at least two bars.
    std::sort(peaks.begin(), peaks.end(), [&](std::size_t a, std::size_t b) { return curve[a] > curve[b]; });
    std::vector<std::size_t> chosen;
    for (std::size_t peak : peaks) {
        bool room = true;
        for (std::size_t other : chosen)
            room = room && (peak > other ? peak - other : other - peak) >= 2;
        if (room)
            chosen.push_back(peak);
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// Repeated material gets one label: sections whose bars are alike (mean distance between their
// bars well under the song's typical distance) share it.
void labelSections(std::vector<StemSection> &sections, const std::vector<std::size_t> &startBar,
                   const std::vector<std::vector<double>> &distance, const std::vector<BarFeatures> &bars)
{
    const std::size_t n = sections.size();
    const std::size_t barCount = distance.size();
    std::vector<double> all;
    for (std::size_t i = 0; i < barCount; ++i) {
        for (std::size_t j = i + 1; j < barCount; ++j)
            all.push_back(distance[i][j]);
    }
    const double typical = median(all);
    auto endBar = [&](std::size_t s) { return s + 1 < n ? startBar[s + 1] : barCount; };
    auto alike = [&](std::size_t s, std::size_t t) {
        const std::size_t ls = endBar(s) - startBar[s], lt = endBar(t) - startBar[t];
        if (ls == 0 || lt == 0 || std::max(ls, lt) > 2 * std::min(ls, lt))
            return false;
        // Bar by bar from their starts, as repeated material runs in step.
        const std::size_t length = std::min(ls, lt);
        double sum = 0;
        for (std::size_t k = 0; k < length; ++k)
            sum += distance[startBar[s] + k][startBar[t] + k];
        return sum / static_cast<double>(length) < 0.45 * typical;
    };
    std::vector<int> cluster(n, -1);
    int clusters = 0;
    for (std::size_t s = 0; s < n; ++s) {
        if (cluster[s] >= 0)
            continue;
        cluster[s] = clusters;
        for (std::size_t t = s + 1; t < n; ++t) {
            if (cluster[t] < 0 && alike(s, t))
                cluster[t] = clusters;
        }
        ++clusters;
    }
    std::vector<int> count(static_cast<std::size_t>(clusters), 0);
    for (int c : cluster)
        ++count[static_cast<std::size_t>(c)];
    std::vector<QString> label(static_cast<std::size_t>(clusters));
    // Of the two parts repeated most, the louder and fuller is the chorus.
    std::vector<int> repeated;
    for (int c = 0; c < clusters; ++c) {
        if (count[static_cast<std::size_t>(c)] >= 2)
            repeated.push_back(c);
    }
    std::stable_sort(repeated.begin(), repeated.end(), [&](int a, int b) {
        return count[static_cast<std::size_t>(a)] > count[static_cast<std::size_t>(b)];
    });
    if (repeated.size() >= 2) {
        auto fullness = [&](int c) {
            double sum = 0;
            int barsIn = 0;
            for (std::size_t s = 0; s < n; ++s) {
                if (cluster[s] != c)
                    continue;
                for (std::size_t b = startBar[s]; b < endBar(s); ++b, ++barsIn) {
                    double active = 0;
                    for (float a : bars[b].activity)
                        active += a > 0.25f ? 1 : 0;
                    sum += bars[b].loudness / 6.0 + active;
                }
            }
            return barsIn ? sum / barsIn : 0.0;
        };
        const int a = repeated[0], b = repeated[1];
        const bool aChorus = fullness(a) >= fullness(b);
        label[static_cast<std::size_t>(aChorus ? a : b)] = "Chorus";
        label[static_cast<std::size_t>(aChorus ? b : a)] = "Verse";
    }
    if (n >= 3 && count[static_cast<std::size_t>(cluster[0])] == 1)
        label[static_cast<std::size_t>(cluster[0])] = "Intro";
    if (n >= 3 && count[static_cast<std::size_t>(cluster[n - 1])] == 1)
        label[static_cast<std::size_t>(cluster[n - 1])] = "Outro";
    char letter = 'A';
    for (std::size_t s = 0; s < n; ++s) {
        QString &l = label[static_cast<std::size_t>(cluster[s])];
        if (l.isEmpty())
            l = letter <= 'Z' ? QString(QChar(letter++)) : QString("Part %1").arg(s + 1);
        sections[s].label = l;
    }
}

void nameSections(std::vector<StemSection> &sections)
{
    std::map<QString, int> seen;
    for (StemSection &section : sections) {
        if (section.label.isEmpty())
            section.label = "Section";
        const int n = ++seen[section.label.toLower()];
        section.name = n == 1 ? section.label : QString("%1 %2").arg(section.label).arg(n);
    }
    // A given label may itself read like a numbered one ("Verse 2" beside two "Verse"s).
    for (std::size_t i = 0; i < sections.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (sections[j].name.compare(sections[i].name, Qt::CaseInsensitive) == 0) {
                sections[i].name += QString(" (%1)").arg(i + 1);
                j = 0;
            }
        }
    }
}

// A track sounds in a section when it is well above silence (-50 dB, and within 30 dB of its
// own loud passages) for at least a tenth of a second there. The section's first half beat and
// last beat do not count: a ring-out from the section before and a pick-up into the next one
// are not parts.
std::vector<bool> sounding(const std::vector<TrackLevels> &levels, long long start, long long end,
                           double beat)
{
    std::vector<bool> result;
    const int needed = static_cast<int>(std::ceil(0.1 * FPS));
    const double length = static_cast<double>(end - start);
    const double head = length > 4 * beat ? beat / 2 : 0.0, tail = length > 4 * beat ? beat : 0.0;
    for (const TrackLevels &track : levels) {
        std::vector<float> sorted = track.meanSquare;
        double loud = 0;
        if (!sorted.empty()) {
            const std::size_t at = sorted.size() * 95 / 100;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
            loud = sorted[at];
        }
        const double threshold = std::max(std::pow(10.0, -50.0 / 10.0), loud * std::pow(10.0, -30.0 / 10.0));
        const double from = (static_cast<double>(start) + head) * ARATE / SONG_RATE / HOP;
        const double to = (static_cast<double>(end) - tail) * ARATE / SONG_RATE / HOP;
        const long a = std::max(0L, static_cast<long>(std::floor(from)));
        const long b = std::min(static_cast<long>(track.meanSquare.size()), static_cast<long>(std::ceil(to)));
        int heard = 0;
        for (long i = a; i < b && heard < needed; ++i)
            heard += track.meanSquare[static_cast<std::size_t>(i)] > threshold ? 1 : 0;
        result.push_back(heard >= needed || (b - a < needed && heard > 0));
    }
    return result;
}

} // namespace

StemStructure StemAnalysis::analyse(const StemSet &stems, const Settings &settings)
{
    Streamed streamed = stream(stems, settings);
    const FeatureStream &f = streamed.features;
    const long long end = stems.frames;
    StemStructure result;

    // Tempo and beats, on a steady grid over the whole song.
    const std::vector<double> onset = onsetStrength(f.flux);
    double period = settings.bpm > 0 ? FPS * 60 / settings.bpm : findPeriod(onset);
    double bpm = FPS * 60 / period;
    if (settings.bpm <= 0) {
        // Tempos are mostly set in whole beats a minute: take the whole number when this close.
        const double whole = std::round(bpm);
        bpm = std::abs(bpm - whole) < 0.25 ? whole : std::round(bpm * 100) / 100;
        period = FPS * 60 / bpm;
    } else {
        bpm = settings.bpm;
    }
    result.bpm = bpm;
    const double phase = findPhase(onset, period);

    // Frames (of the features) of every beat from the start of the song.
    std::vector<double> beatFrames;
    const double startFrame = songToFrame(0);
    double first = phase;
    while (first - period >= startFrame)
        first -= period;
    const double lastFrame = songToFrame(static_cast<double>(end));
    for (double at = first; at < lastFrame; at += period)
        beatFrames.push_back(at);
    for (double at : beatFrames)
        result.beats.push_back(std::max(0LL, std::llround(frameToSong(at))));

    // Downbeats: of the four ways to group the beats into bars, the one whose first beats bring
    // the most harmony changes and low-end hits.
    const int perBar = result.beatsPerBar;
    const std::size_t beats = beatFrames.size();
    std::vector<double> change(beats, 0.0), low(beats, 0.0);
    const std::vector<double> lowOnset = onsetStrength(f.lowFlux);
    for (std::size_t b = 1; b + 1 < beats; ++b) {
        const double at = frameToSong(beatFrames[b]);
        const double previous = frameToSong(beatFrames[b - 1]), next = frameToSong(beatFrames[b + 1]);
        const auto before = meanOver(f.chroma, songToChroma(previous), songToChroma(at));
        const auto after = meanOver(f.chroma, songToChroma(at), songToChroma(next));
        change[b] = cosineDistance(before.data(), after.data(), 12);
        for (int d = -2; d <= 2; ++d)
            low[b] = std::max(low[b], interpolate(lowOnset, beatFrames[b] + d));
    }
    auto normalised = [](std::vector<double> v) {
        const double mean = std::accumulate(v.begin(), v.end(), 0.0) / std::max<std::size_t>(1, v.size());
        for (double &x : v)
            x = mean > 0 ? x / mean : 0.0;
        return v;
    };
    change = normalised(change);
    low = normalised(low);
    int downbeatPhase = 0;
    double bestScore = -1;
    for (int p = 0; p < perBar; ++p) {
        double score = 0;
        for (std::size_t b = static_cast<std::size_t>(p); b < beats; b += static_cast<std::size_t>(perBar))
            score += 2 * change[b] + low[b];
        if (score > bestScore) {
            bestScore = score;
            downbeatPhase = p;
        }
    }
    for (std::size_t b = static_cast<std::size_t>(downbeatPhase); b < beats;
         b += static_cast<std::size_t>(perBar))
        result.downbeats.push_back(result.beats[b]);

    // The bars: from the start (a part bar before the first downbeat joins the first bar unless
    // it is a good part of one) to the end.
    std::vector<long long> barStarts{0};
    const double barFrames = period * perBar * SONG_RATE * HOP / ARATE;
    for (long long d : result.downbeats) {
        if (d > 0 && static_cast<double>(d) > 0.25 * barFrames &&
            static_cast<double>(end - d) > 0.25 * barFrames)
            barStarts.push_back(d);
    }

    std::vector<StemSection> sections;
    if (settings.sections == Sections::Given) {
        sections = settings.given;
    } else if (settings.sections == Sections::None || barStarts.size() < 2) {
        sections.push_back({0, end, "Song", "Song", {}});
    } else {
        std::vector<BarFeatures> bars(barStarts.size());
        for (std::size_t i = 0; i < barStarts.size(); ++i) {
            const double from = static_cast<double>(barStarts[i]);
            const double to = static_cast<double>(i + 1 < barStarts.size() ? barStarts[i + 1] : end);
            BarFeatures &bar = bars[i];
            bar.chroma = meanOver(f.chroma, songToChroma(from), songToChroma(to));
            bar.bands = meanOver(f.bands, songToFrame(from), songToFrame(to));
            std::array<float, 1> loud{};
            const long a = std::max(0L, static_cast<long>(songToFrame(from)));
            const long b =
                std::min(static_cast<long>(f.loudness.size()), static_cast<long>(std::ceil(songToFrame(to))));
            for (long k = a; k < b; ++k)
                loud[0] += f.loudness[static_cast<std::size_t>(k)];
            bar.loudness = b > a ? loud[0] / static_cast<float>(b - a) : -90.0f;
            for (const TrackLevels &levels : streamed.levels) {
                const double a = from * ARATE / SONG_RATE / HOP, b = to * ARATE / SONG_RATE / HOP;
                bar.activity.push_back(levelOver(levels, a, b));
                std::array<float, 16> groove{};
                double norm = 0;
                for (int p = 0; p < 16; ++p) {
                    const long p0 = static_cast<long>(a + (b - a) * p / 16),
                               p1 = static_cast<long>(a + (b - a) * (p + 1) / 16);
                    double sum = 0;
                    for (long k = std::max(0L, p0);
                         k < std::max(p1, p0 + 1) && k < static_cast<long>(levels.meanSquare.size()); ++k)
                        sum += std::sqrt(levels.meanSquare[static_cast<std::size_t>(k)]);
                    groove[static_cast<std::size_t>(p)] = static_cast<float>(sum);
                    norm += sum * sum;
                }
                for (float &g : groove)
                    g = norm > 1e-12 ? static_cast<float>(g / std::sqrt(norm)) : 0.0f;
                bar.groove.push_back(groove);
            }
        }
        const auto distance = barDistances(bars);
        // Quiet bars: 30 dB below the song's typical bar.
        std::vector<double> loudness;
        for (const BarFeatures &bar : bars)
            loudness.push_back(bar.loudness);
        const double typicalLoudness = median(loudness);
        std::vector<bool> quiet;
        for (const BarFeatures &bar : bars)
            quiet.push_back(bar.loudness < typicalLoudness - 30);
        const std::vector<double> curve = novelty(bars, quiet);
        std::vector<std::size_t> startBar{0};
        for (std::size_t boundary : pickBoundaries(curve, quiet))
            startBar.push_back(boundary);
        for (std::size_t s = 0; s < startBar.size(); ++s) {
            const long long from = barStarts[startBar[s]];
            const long long to = s + 1 < startBar.size() ? barStarts[startBar[s + 1]] : end;
            sections.push_back({from, to, QString(), QString(), {}});
        }
        labelSections(sections, startBar, distance, bars);
    }
    nameSections(sections);
    for (StemSection &section : sections)
        section.sounding = sounding(streamed.levels, section.start, section.end, 60.0 / bpm * SONG_RATE);
    result.sections = std::move(sections);
    result.envelope = std::move(streamed.features.level);
    return result;
}
