// The voice is built from a fixed script of syllables, repeated until the length is filled. Everything random comes
// from one seeded generator of our own, so the result does not depend on the standard library's distributions.

#include "DemoVoice.h"

#include "zuzov/dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace zuzov::demo
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double lead = 0.1;         // silence before the first syllable and after the last
constexpr double voicedRms = 0.1;    // -20 dBFS
constexpr double sibilantRms = 0.08; // about 2 dB below the vowels
constexpr double voicedFade = 0.015;
constexpr double sibilantFade = 0.010;

struct Vowel
{
    double f1, f2, f3; // formant centres, Hz
    double f0;         // fundamental, Hz
};

constexpr Vowel vowels[] = {
    { 730.0, 1090.0, 2440.0, 140.0 }, // a
    { 270.0, 2290.0, 3010.0, 175.0 }, // i
    { 530.0, 1840.0, 2480.0, 155.0 }, // e
    { 300.0, 870.0, 2240.0, 190.0 },  // u
    { 570.0, 840.0, 2410.0, 125.0 },  // o
};

/** A syllable: a vowel of some length, then a gap, a sibilant of some length, and a pause. */
struct Syllable
{
    double vowel, gap, sibilant, pause;
};

constexpr Syllable script[] = {
    { 0.28, 0.05, 0.14, 0.12 },
    { 0.22, 0.04, 0.10, 0.18 },
    { 0.32, 0.06, 0.16, 0.10 },
    { 0.25, 0.05, 0.12, 0.15 },
};

class Random
{
public:
    // The state must never be zero, since shifts and exclusive-ors of zero give zero again and the
    // noise would stop. It starts non-zero, and these three steps cannot turn a non-zero state
    // into zero.
    double uniform() // -1 .. 1
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const uint64_t r = state * 2685821657736338717ull;
        // The top 53 bits fit a double exactly and are divided by 2^52, giving 0 up to just under
        // 2. So r >> 11 of 0 gives -1, 2^52 gives 0, and 1 itself is not reached.
        return (double) (r >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

    double gaussian() // roughly normal, unit variance
    {
        // A uniform value on -1 .. 1 has variance 1/3, so four of them sum to 4/3 and the factor
        // brings that to 1. The result stays within about 3.46 either way.
        return (uniform() + uniform() + uniform() + uniform()) * std::sqrt (3.0 / 4.0);
    }

private:
    uint64_t state = 0x5eed5eed1234abcdull;
};

double fadeGain (double t, double length, double fade)
{
    // The distance to the nearer end, so one formula fades both in and out. With a fade of 0.015
    // s, t = 0 gives 0, t = 0.0075 gives 0.5 and t = 0.015 gives 1.
    const double edge = std::min ({ t, length - t, fade });
    return edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos (pi * std::max (edge, 0.0) / fade);
}

double resonance (double f, double centre, double bandwidth)
{
    // d is the distance in half bandwidths, so the gain is 1 at the centre and 0.707 at its edges:
    // for a 730 Hz formant 90 Hz wide, at 685 and 775 Hz.
    const double d = (f - centre) / (bandwidth * 0.5);
    return 1.0 / std::sqrt (1.0 + d * d);
}

/** Harmonic amplitude: three formants over a falling spectral tilt. */
double harmonicGain (double f, const Vowel& v)
{
    const double formants = resonance (f, v.f1, 90.0) + 0.7 * resonance (f, v.f2, 120.0)
                            + 0.4 * resonance (f, v.f3, 170.0);
    // The 0.05 keeps harmonics that lie far from the formants from vanishing. The root lowers the
    // level by 3 dB per octave, and f must be above zero.
    return (0.05 + formants) * std::sqrt (100.0 / f);
}

void scaleToRms (float* x, size_t n, double rms)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    // An empty or silent buffer has no level to scale and would lead to a division by zero.
    if (sum <= 0.0)
        return;
    const double k = rms / std::sqrt (sum / (double) n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (x[i] * k);
}

void renderVowel (float* out, size_t n, double rate, const Vowel& v)
{
    const double ceiling = std::min (3900.0, 0.45 * rate);
    const double f0Top = v.f0 * 1.03; // vibrato and drift stay within 3 %
    // The count is fixed for the whole vowel from the highest fundamental it may reach, so no
    // harmonic crosses the ceiling halfway. For 140 Hz the top is 144.2 Hz, and 3900 / 144.2 gives
    // 27 harmonics, the last at 3893 Hz at most.
    const int harmonics = (int) std::floor (ceiling / f0Top);
    std::vector<double> phase ((size_t) harmonics, 0.0);
    const double length = (double) n / rate;

    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const double f0 = v.f0 * (1.0 + 0.015 * std::sin (2.0 * pi * 5.0 * t) - 0.01 * t / length);
        double x = 0.0;
        for (int k = 1; k <= harmonics; ++k)
        {
            // Phase is accumulated per harmonic because the fundamental moves. Each step stays
            // under half a turn, as the ceiling is at most 0.45 of the rate, so one subtraction is
            // enough to wrap it.
            double& p = phase[(size_t) k - 1];
            p += 2.0 * pi * f0 * k / rate;
            if (p > 2.0 * pi)
                p -= 2.0 * pi;
            x += harmonicGain (f0 * k, v) * std::sin (p);
        }
        out[i] = (float) x;
    }

    // The level is set before the fades, so the steady part of the sound is what the target
    // describes.
    scaleToRms (out, n, voicedRms);
    for (size_t i = 0; i < n; ++i)
        out[i] = (float) (out[i] * fadeGain ((double) i / rate, length, voicedFade));
}

void renderSibilant (float* out, size_t n, double rate, Random& random)
{
    using zuzov::Biquad;
    const Biquad::Coefficients band[] = {
        Biquad::design (Biquad::Type::highPass, 5000.0, 0.5411961, rate),
        Biquad::design (Biquad::Type::highPass, 5000.0, 1.3065630, rate),
        Biquad::design (Biquad::Type::lowPass, 10000.0, 0.5411961, rate),
        Biquad::design (Biquad::Type::lowPass, 10000.0, 1.3065630, rate),
    };
    // Fresh filter memories for each burst, one per section, so nothing rings over from the burst
    // before. The generator is shared, which gives each burst different noise.
    Biquad memory[std::size (band)];
    const size_t settle = (size_t) (0.01 * rate); // let the filters forget their start
    for (size_t i = 0; i < settle + n; ++i)
    {
        double x = random.gaussian();
        for (size_t k = 0; k < std::size (band); ++k)
            x = memory[k].process (band[k].data(), x);
        if (i >= settle)
            out[i - settle] = (float) x;
    }

    scaleToRms (out, n, sibilantRms);
    const double length = (double) n / rate;
    for (size_t i = 0; i < n; ++i)
        out[i] = (float) (out[i] * fadeGain ((double) i / rate, length, sibilantFade));
}

// Lays out whole syllables only: one that would run into the closing silence is dropped, not cut.
// For 1 second the first ends at 0.57 and fits, while the second would end at 1.05, so the plan
// holds one vowel and one sibilant. A length too short for the first syllable gives an empty plan.
std::vector<Segment> plan (double seconds)
{
    std::vector<Segment> segments;
    double t = lead;
    for (size_t s = 0;; ++s)
    {
        const auto& syl = script[s % std::size (script)];
        const double end = t + syl.vowel + syl.gap + syl.sibilant;
        if (end + lead > seconds)
            return segments;
        segments.push_back ({ Segment::voiced, t, t + syl.vowel });
        segments.push_back ({ Segment::sibilant, t + syl.vowel + syl.gap, end });
        t = end + syl.pause;
    }
}
} // namespace

Voice makeVoice (double seconds, double sampleRate)
{
    Voice voice;
    voice.sampleRate = sampleRate;
    // The zeros are the silence: only the planned segments are written over them.
    voice.samples.assign ((size_t) std::max (0.0, std::round (seconds * sampleRate)), 0.0f);
    voice.segments = plan (seconds);

    Random random;
    // Vowels are counted apart from the script's syllables. With five vowels and four syllables, a
    // pairing comes back only after 20 syllables.
    size_t vowel = 0;
    for (const auto& seg : voice.segments)
    {
        const size_t from = (size_t) std::round (seg.start * sampleRate);
        // Only the end is clamped, against rounding past the buffer. The plan ends each segment at
        // least `lead` before the end, so the start lies inside.
        const size_t to = std::min (voice.samples.size(), (size_t) std::round (seg.end * sampleRate));
        float* out = voice.samples.data() + from;
        if (seg.kind == Segment::voiced)
            renderVowel (out, to - from, sampleRate, vowels[vowel++ % std::size (vowels)]);
        else
            renderSibilant (out, to - from, sampleRate, random);
    }
    return voice;
}

} // namespace zuzov::demo
