#include "FullChecks.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "HostParameters.h"
#include "TestSignal.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr juce::uint32 latencyWaitMilliseconds = 5000;

int indexOf (const char* id)
{
    return HostParameters::indexOf (id);
}

/** Processes one block of `channels` channels, filled by `fill (channel, sampleInRun)`, into `out` from `at` on. */
template <typename Fill>
void processBlock (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, std::int64_t at, Fill&& fill)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, fill (ch, at + i));

    juce::MidiBuffer midi;
    const juce::ScopedLock callback (instance.getCallbackLock());
    instance.processBlock (buffer, midi);
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) juce::jmax<size_t> (1, to - from));
}

double dB (double ratio)
{
    return 20.0 * std::log10 (juce::jmax (ratio, 1.0e-9));
}

// ------------------------------------------------------------------------------------------------ the key

/** What a key check feeds: a low voiced tone (nothing for the detector) or a hiss in the watched band. */
enum class Feed { tone, hiss, silence };

float fed (Feed feed, int channel, std::int64_t n, juce::Random& noise)
{
    const double t = (double) n / rate;
    switch (feed)
    {
        case Feed::tone: return (float) (0.3 * std::sin (twoPi * 220.0 * t + channel));
        case Feed::hiss:
            // A strong tone at 6.5 kHz, the watched band's centre, with a little noise.
            return (float) (0.3 * std::sin (twoPi * 6500.0 * t + channel) + 0.1 * (noise.nextFloat() - 0.5f));
        case Feed::silence: break;
    }
    return 0.0f;
}

/** How the host treats the key input bus: turns it on and feeds it, or leaves it as it was and plays a buffer of the
    main buses' channels only (a host with its side-chain bus off; for LV2, whose key ports are declared required and
    cannot be turned off, that leaves them unconnected). */
enum class Bus { fed, mainOnly };

/** The formats a case runs in: where the plug-in can tell an absent key from a silent one (VST3 reports the bus off)
    and where it cannot (LV2's unconnected key ports read as silence), the outcome differs. */
enum class Formats { both, vst3, lv2 };

struct KeyCase
{
    const char* name;
    bool keyOn; // the Key setting at Sidechain
    Bus bus;
    Feed main;
    Feed key;
    bool reduced; // the main signal comes out turned down
    Formats formats;
    int sameAs; // the index of a case whose main output this one's must equal sample for sample, or -1
};

// Wideband, so that whatever the detector hears turns the whole main signal down and shows in its level.
const KeyCase keyCases[] {
    { "Key Input, hiss on the key: the main tone passes", false, Bus::fed, Feed::tone, Feed::hiss, false, Formats::both,
      -1 },
    { "Key Sidechain, hiss on the key: the main tone is turned down", true, Bus::fed, Feed::tone, Feed::hiss, true,
      Formats::both, -1 },
    { "Key Input, hiss in the main: de-essed as ever", false, Bus::fed, Feed::hiss, Feed::tone, true, Formats::both,
      -1 },
    { "Key Sidechain, a tone on the key: the main hiss passes", true, Bus::fed, Feed::hiss, Feed::tone, false,
      Formats::both, -1 },
    { "Key Input, main buses only: de-essed exactly as with the key fed", false, Bus::mainOnly, Feed::hiss,
      Feed::silence, true, Formats::both, 2 },
    { "Key Sidechain, main buses only: de-essed from the main as ever", true, Bus::mainOnly, Feed::hiss, Feed::silence,
      true, Formats::vst3, -1 },
    { "Key Sidechain, main buses only: the unconnected key reads as silence, the main hiss passes", true, Bus::mainOnly,
      Feed::hiss, Feed::silence, false, Formats::lv2, -1 },
};

bool runsIn (const KeyCase& c, PluginFormatKind kind)
{
    return c.formats == Formats::both || (c.formats == Formats::vst3) == (kind == PluginFormatKind::vst3);
}

struct KeyRun
{
    double gain = std::nan (""); // the main output's level against its input's, in dB, once the detector has settled
    std::vector<float> out;      // the main output's first channel
};

KeyRun keyedRun (const PluginSource& source, const KeyCase& c, juce::String& error)
{
    auto instance = source.create (rate, blockSize, error);
    if (instance == nullptr)
        return {};

    if (c.bus == Bus::fed)
    {
        auto layout = instance->getBusesLayout();
        if (layout.inputBuses.size() < 2)
        {
            error = "no key input bus";
            return {};
        }
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        if (! instance->setBusesLayout (layout))
        {
            error = "the host could not turn the key input on";
            return {};
        }
    }

    instance->prepareToPlay (rate, blockSize);
    HostParameters params (*instance, source.kind());
    if (params.missing().isNotEmpty())
    {
        error = "parameters not found: " + params.missing();
        return {};
    }
    params.setPlain (indexOf ("mode"), 0.0f); // Wideband
    params.setPlain (indexOf ("key"), c.keyOn ? 1.0f : 0.0f);

    const int channels = c.bus == Bus::fed ? PluginSource::channelsOf (*instance)
                                           : juce::jmax (instance->getMainBusNumInputChannels(),
                                                         instance->getMainBusNumOutputChannels());
    const int keyFirst = c.bus == Bus::fed ? instance->getChannelIndexInProcessBlockBuffer (true, 1, 0) : channels;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::Random noise (7);
    KeyRun run;
    std::vector<float> in;
    const int blocks = (int) (0.6 * rate / blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        const auto at = (std::int64_t) b * blockSize;
        processBlock (*instance, buffer, at,
                      [&] (int ch, std::int64_t n)
                      {
                          if (ch >= keyFirst)
                              return fed (c.key, ch - keyFirst, n, noise);
                          const float x = fed (c.main, ch, n, noise);
                          if (ch == 0)
                              in.push_back (x);
                          return x;
                      });
        for (int i = 0; i < blockSize; ++i)
            run.out.push_back (buffer.getSample (0, i));
    }
    instance->releaseResources();

    // The second half, where the latency and the attack are long past.
    const size_t from = in.size() / 2;
    run.gain = dB (rms (run.out, from, run.out.size()) / rms (in, from, in.size()));
    return run;
}

/** Where two renders part, or an empty text when they are the same sample for sample. */
juce::String difference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return juce::String ((int) a.size()) + " samples against " + juce::String ((int) b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return "they part at sample " + juce::String ((int) i) + ": " + juce::String (a[i], 9) + " against "
                   + juce::String (b[i], 9);
    return {};
}

// ------------------------------------------------------------------------------------------------ the look-ahead

float steadyTone (int channel, std::int64_t n)
{
    return (float) (0.5 * std::sin (twoPi * 500.0 * (double) n / rate + 0.3 * channel));
}
} // namespace

namespace FullChecks
{
void keyedDetection (const PluginSource& source, Report& report)
{
    std::vector<KeyRun> runs (std::size (keyCases));
    for (size_t i = 0; i < std::size (keyCases); ++i)
    {
        const auto& c = keyCases[i];
        if (! runsIn (c, source.kind()))
            continue;
        const auto name = source.name() + " key: " + c.name;
        juce::String error;
        runs[i] = keyedRun (source, c, error);
        const double gain = runs[i].gain;
        if (std::isnan (gain))
        {
            report.check (name, false, error);
            continue;
        }
        // Turned down means by more than 3 dB (the range is 8 dB); passing means within half a decibel.
        juce::StringArray problems;
        if (c.reduced ? gain >= -3.0 : std::abs (gain) >= 0.5)
            problems.add (c.reduced ? "not turned down" : "not passed");
        if (c.sameAs >= 0)
            if (const auto parted = difference (runs[i].out, runs[(size_t) c.sameAs].out); parted.isNotEmpty())
                problems.add (juce::String ("not the render of \"") + keyCases[c.sameAs].name + "\": " + parted);
        report.check (name, problems.isEmpty(),
                      "main out/in " + juce::String (gain, 2) + " dB"
                          + (problems.isEmpty() ? juce::String() : "; " + problems.joinIntoString ("; ")));
    }
}

void latencyFollowsLookAhead (const PluginSource& source, Report& report)
{
    const auto name = source.name() + " look-ahead 2 -> 8 ms: the host's latency follows, the sound fades, no click";
    juce::String error;
    auto instance = source.create (rate, blockSize, error);
    if (instance == nullptr)
    {
        report.check (name, false, error);
        return;
    }
    instance->prepareToPlay (rate, blockSize);
    HostParameters params (*instance, source.kind());
    const int look = indexOf ("look");
    if (params.missing().isNotEmpty() || look < 0)
    {
        report.check (name, false, "parameters not found: " + params.missing());
        return;
    }

    juce::AudioBuffer<float> buffer (PluginSource::channelsOf (*instance), blockSize);
    std::vector<float> out;
    std::int64_t at = 0;
    const auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b, at += blockSize)
        {
            processBlock (*instance, buffer, at,
                          [] (int ch, std::int64_t n) { return ch < 2 ? steadyTone (ch, n) : 0.0f; });
            for (int i = 0; i < blockSize; ++i)
                out.push_back (buffer.getSample (0, i));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    };

    run (40);
    const int before = instance->getLatencySamples();
    const auto switchedAt = out.size();
    params.setPlain (look, 8.0f);

    // The host learns the new latency through the plug-in's timer and each format's own report; blocks go on
    // meanwhile, as in a playing host.
    const auto deadline = juce::Time::getMillisecondCounter() + latencyWaitMilliseconds;
    while (instance->getLatencySamples() != 384 && juce::Time::getMillisecondCounter() < deadline)
        run (1);
    const int after = instance->getLatencySamples();
    run (40); // the fade back in, and some steady sound after it

    // A clean tone's steepest step between two samples; a click (the sound cut or joined) steps far beyond it.
    const double toneStep = 0.5 * twoPi * 500.0 / rate;
    float largestStep = 0.0f;
    for (size_t i = switchedAt; i < out.size(); ++i)
        largestStep = juce::jmax (largestStep, std::abs (out[i] - out[i - 1]));
    const double tail = rms (out, out.size() - 20 * blockSize, out.size());

    juce::StringArray problems;
    if (before != 96)
        problems.add ("latency " + juce::String (before) + " before the change, not 96");
    if (after != 384)
        problems.add ("the host's latency is " + juce::String (after) + " after the change, not 384");
    if (largestStep > 1.5 * toneStep)
        problems.add ("a step of " + juce::String (largestStep, 4) + " (the tone's own is at most "
                      + juce::String (toneStep, 4) + ")");
    if (std::abs (dB (tail / (0.5 / std::sqrt (2.0)))) > 0.5)
        problems.add ("the tone did not come back (" + juce::String (dB (tail / (0.5 / std::sqrt (2.0))), 2) + " dB)");

    report.check (name, problems.isEmpty(),
                  problems.isEmpty()
                      ? "latency 96 -> " + juce::String (after) + ", largest step " + juce::String (largestStep, 4)
                            + " against the tone's " + juce::String (toneStep, 4)
                      : problems.joinIntoString ("; "));
    instance->releaseResources();
}

void sameAsLite (const PluginSource& full, const PluginSource& lite, Report& report)
{
    const auto name = full.name() + " full edition at its defaults renders what the Lite renders, bit for bit";
    juce::String error;
    auto a = full.create (rate, blockSize, error);
    auto b = a != nullptr ? lite.create (rate, blockSize, error) : nullptr;
    if (a == nullptr || b == nullptr)
    {
        report.check (name, false, error);
        return;
    }
    a->prepareToPlay (rate, blockSize);
    b->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> bufferA (PluginSource::channelsOf (*a), blockSize);
    juce::AudioBuffer<float> bufferB (PluginSource::channelsOf (*b), blockSize);
    juce::AudioBuffer<float> input (2, blockSize);
    TestSignal signal (rate);
    juce::MidiBuffer midi;
    std::int64_t differing = 0, first = -1;
    double energy = 0.0;
    float largest = 0.0f;
    const int blocks = (int) (1.5 * rate / blockSize); // three periods of the test signal, hostile samples included

    for (int block = 0; block < blocks; ++block)
    {
        // The full edition's LV2 key gets the signal too: at Key Input it must change nothing.
        signal.fill (input, blockSize);
        for (int ch = 0; ch < bufferA.getNumChannels(); ++ch)
            bufferA.copyFrom (ch, 0, input, ch % 2, 0, blockSize);
        for (int ch = 0; ch < bufferB.getNumChannels(); ++ch)
            bufferB.copyFrom (ch, 0, input, ch % 2, 0, blockSize);
        a->processBlock (bufferA, midi);
        b->processBlock (bufferB, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = bufferA.getSample (ch, i), y = bufferB.getSample (ch, i);
                energy += (double) x * x;
                if (std::memcmp (&x, &y, sizeof (float)) == 0)
                    continue;
                largest = juce::jmax (largest, std::abs (x - y));
                if (differing++ == 0)
                    first = (std::int64_t) block * blockSize + i;
            }
    }
    report.check (name, differing == 0 && energy > 1.0,
                  differing == 0 ? "energy " + juce::String (energy, 1)
                                 : juce::String (differing) + " samples differ, the first at " + juce::String (first)
                                       + ", by up to " + juce::String (largest, 9));
}
} // namespace FullChecks
