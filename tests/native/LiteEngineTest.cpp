/*
 * Checks the wrapper that lets four values drive an engine expecting the whole catalogue. One test
 * puts a recording stub inside it and compares the vector that arrives with one built here by
 * hand; another puts the real de-esser inside and reads its latency. The stub writes through
 * pointers into variables of the test, so those are declared before the engine and outlive it.
 */
#include <gtest/gtest.h>

#include "ry/shell/LiteEngine.h"
#include "zuzov/Catalogue.h"
#include "zuzov/LiteSubset.h"
#include "zuzov/dsp/Engine.h"

namespace
{
/** Records the full vectors the wrapper forwards. */
struct RecordingEngine : ry::Engine
{
    std::vector<float>* seen;
    bool* midiSeen;
    RecordingEngine (std::vector<float>* s, bool* m) : seen (s), midiSeen (m) {}

    void prepare (double, int, int) override {}
    void process (juce::AudioBuffer<float>&, const float* v, const ry::HostInfo&) override
    {
        // Reads fxp::count values, so v must already be the full vector; the copy lets the test
        // look at it after the call.
        seen->assign (v, v + zuzov::fxp::count);
    }
    int latencySamples() const override { return 0; }
    int latencyHint (const float* v) override
    {
        seen->assign (v, v + zuzov::fxp::count);
        // Differs from the 0 of latencySamples, so a 7 coming out of the wrapper shows that this
        // hint was passed on.
        return 7;
    }
    void report (juce::DynamicObject&) override {}
    void setSidechain (const float*, const float*) override {}
    void message (const juce::var&) override {}
    void processMidi (juce::MidiBuffer&, int, const float*, const ry::HostInfo&) override { *midiSeen = true; }
};

std::unique_ptr<ry::LiteEngine> wrap (std::unique_ptr<ry::Engine> inner)
{
    auto lite = zuzov::liteSubset();
    return std::make_unique<ry::LiteEngine> (lite.base, lite.links, std::move (inner));
}

/** The full vector the Lite should hand on: the catalogue defaults, Split band, Relative detection and the key at
    Input (the Lite has no key bus), and the four reduced values (frequency, threshold, range, bypass) at their catalogue indices. */
std::vector<float> widened (const float* reduced)
{
    namespace fxp = zuzov::fxp;
    std::vector<float> full;
    for (const auto& spec : fxp::list())
        full.push_back (spec.def);
    // These three equal the catalogue defaults at present; setting them here keeps the expectation
    // fixed should a default change.
    full[fxp::mode] = 1.0f;
    full[fxp::detect] = 0.0f;
    full[fxp::key] = 0.0f;
    full[fxp::freq] = reduced[0];
    full[fxp::thr] = reduced[1];
    full[fxp::range] = reduced[2];
    full[fxp::bypass] = reduced[3];
    return full;
}
} // namespace

TEST (LiteEngine, WidensTheFourValuesToTheFullCatalogue)
{
    std::vector<float> seen;
    bool midi = false;
    auto engine = wrap (std::make_unique<RecordingEngine> (&seen, &midi));
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();

    const float reduced[] { 6500.0f, -20.0f, 8.0f, 0.0f };
    engine->process (buffer, reduced, {});
    EXPECT_EQ (seen, widened (reduced));

    const float bypassed[] { 3000.0f, -10.0f, 2.0f, 1.0f };
    // All four values differ from the first vector, so anything left over from process would show.
    EXPECT_EQ (engine->latencyHint (bypassed), 7);
    EXPECT_EQ (seen, widened (bypassed));

    juce::MidiBuffer events;
    engine->processMidi (events, 8, reduced, {});
    EXPECT_FALSE (midi); // MIDI is never forwarded
}

TEST (LiteEngine, FrontsTheDeEsser)
{
    auto engine = wrap (std::make_unique<zuzov::Engine>());
    const float reduced[] { 9000.0f, -40.0f, 20.0f, 0.0f };

    EXPECT_EQ (engine->tailSeconds (reduced), 0.0);
    engine->prepare (48000, 512, 2);
    // The hint depends on the prepared rate, so prepare comes first: 48000 * 0.002 = 96 samples,
    // and 192 at 96000.
    EXPECT_EQ (engine->latencyHint (reduced), 96); // look-ahead fixed at 2 ms
    engine->prepare (96000, 512, 2);
    EXPECT_EQ (engine->latencyHint (reduced), 192);
    EXPECT_EQ (engine->saveState(), "");
}

TEST (LiteEngine, AnEmptyLinkIsAProgrammingError)
{
    std::vector<float> seen;
    bool midi = false;
    // The link's function is empty, yet building the wrapper must not throw; the exception is
    // expected only once latencyHint calls the link.
    ry::LiteEngine engine (std::vector<float> (zuzov::fxp::count, 0.0f), { { 0, {} } },
                           std::make_unique<RecordingEngine> (&seen, &midi));
    const float reduced[] { 1.0f };
    EXPECT_THROW (engine.latencyHint (reduced), std::bad_function_call);
}
