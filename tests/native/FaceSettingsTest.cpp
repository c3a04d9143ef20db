// The face's listen setting on its whole way: a face event into the shell, through the Lite wrapper, to the de-esser,
// heard at the processor's output; and back to rest when the face goes.

#include <gtest/gtest.h>

#include <map>

#include "ZuzovRig.h"
#include "ry/shell/FaceEvents.h"
#include "ry/shell/ShellEditor.h"

using zuzov::testing::amplitudeAt;
using zuzov::testing::decibels;
using zuzov::testing::mixed;
using zuzov::testing::sine;

namespace
{
constexpr int block = 256;
constexpr double low = 300.0, sibilant = 6500.0;
constexpr double lowAmplitude = 0.5, sibilantAmplitude = 0.1;

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    juce::var holder (o);
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return holder;
}

juce::var listen (const char* value)
{
    return object ({ { "t", "msg" }, { "v", object ({ { "type", "set" }, { "k", "listen" }, { "v", value } }) } });
}

/** A voice's low tone and a sibilant in both channels, with the Lite at a threshold that keeps the sibilant turned
    down. */
struct Plugin
{
    Plugin()
    {
        p.prepareToPlay (48000.0, block);
        events.handle (object ({ { "t", "set" }, { "id", "thr" }, { "v", -40 } }));
    }

    /** Plays n samples in host blocks; before the block that starts at a key of `events`, that face event arrives.
        Returns the left output (the right one must match it). */
    std::vector<float> play (int n, const std::map<int, juce::var>& at = {})
    {
        const auto input = mixed (sine (low, lowAmplitude, n), sine (sibilant, sibilantAmplitude, n));
        std::vector<float> out ((size_t) n);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int from = 0; from < n; from += block)
        {
            if (const auto e = at.find (from); e != at.end())
                events.handle (e->second);
            const int count = std::min (block, n - from);
            buffer.setSize (2, count, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input.data() + from, count);
            p.processBlock (buffer, midi);
            for (int i = 0; i < count; ++i)
            {
                EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
                out[(size_t) (from + i)] = buffer.getSample (0, i);
            }
        }
        return out;
    }

    ry::ShellProcessor p;
    juce::StringArray grabbedIds, settingKeys;
    ry::FaceEvents events { p, { grabbedIds, settingKeys, [] {}, [] (int, int) {} } };
};

/** Levels of both tones over the last 0.1 s, in dB relative to what went in. */
std::pair<double, double> heard (const std::vector<float>& out)
{
    const size_t from = out.size() - 4800;
    return { decibels (amplitudeAt (out, from, 4800, low) / lowAmplitude),
             decibels (amplitudeAt (out, from, 4800, sibilant) / sibilantAmplitude) };
}

/** The largest sample-to-sample step in [from, to). */
float largestStep (const std::vector<float>& x, int from, int to)
{
    float most = 0.0f;
    for (int i = std::max (from, 1); i < to; ++i)
        most = std::max (most, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return most;
}
} // namespace

TEST (FaceSettings, ListenSwitchesTheOutputToTheBandOrWhatIsRemovedAndOffReturnsToNormal)
{
    // Normal: the low tone untouched, the sibilant turned down by the reduction. What is removed of it is the rest.
    const double reduced = heard (Plugin().play (24000)).second;
    ASSERT_LT (reduced, -3.0);
    const double removed = decibels (1.0 - std::pow (10.0, reduced / 20.0));
    struct Step
    {
        const char* listen;
        double low, sibilant; // dB; a low below -60 means gone
    };
    const Step steps[] {
        { "off", 0, reduced },    { "band", -100, 0 },   { "off", 0, reduced },
        { "cut", -100, removed }, { "off", 0, reduced },
    };
    Plugin plugin;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.listen);
        plugin.events.handle (listen (step.listen));
        const auto [lowDb, sibilantDb] = heard (plugin.play (24000));
        EXPECT_NEAR (sibilantDb, step.sibilant, 0.1);
        if (step.low < -60)
            EXPECT_LT (lowDb, -60.0);
        else
            EXPECT_NEAR (lowDb, step.low, 0.1);
    }
}

TEST (FaceSettings, SwitchingListenOnOrOffMakesNoStep)
{
    // Each switch is measured against the undisturbed runs of the two settings it goes between: around it, no step
    // from one sample to the next may be larger than the largest either of them makes on its own.
    constexpr int n = 48000, on = 47 * block, off = 118 * block, settled = 4800, around = 9600;
    for (const char* mode : { "band", "cut" })
    {
        SCOPED_TRACE (mode);
        const auto normal = Plugin().play (n);
        const auto listening = Plugin().play (n, { { 0, listen (mode) } });
        const auto switched = Plugin().play (n, { { on, listen (mode) }, { off, listen ("off") } });

        const float bound = std::max (largestStep (normal, settled, n), largestStep (listening, settled, n));
        EXPECT_LE (largestStep (switched, on - block, on + around), bound * 1.02f) << "switched on";
        EXPECT_LE (largestStep (switched, off - block, off + around), bound * 1.02f) << "switched off";

        // Before the switch nothing differs; long after it, the switched run is the undisturbed one.
        for (int i = 0; i < on; ++i)
            ASSERT_EQ (switched[(size_t) i], normal[(size_t) i]) << i;
        EXPECT_LT (largestStep (switched, off + around, n), bound * 1.02f);

        // The fixture would show a cut from one signal to the other: such a splice steps far above the bound.
        std::vector<float> spliced (normal.begin(), normal.begin() + on);
        spliced.insert (spliced.end(), listening.begin() + on, listening.end());
        EXPECT_GT (largestStep (spliced, on - 1, on + 1), 2.0f * bound);
    }
}

TEST (FaceSettings, ListeningEndsWhenTheFaceGoes)
{
    // The editor's web profile folder goes under the user's settings: the test keeps its own out of the real ones.
    const juce::TemporaryFile settings;
    const auto xdgWas = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    setenv ("XDG_CONFIG_HOME", settings.getFile().getFullPathName().toRawUTF8(), 1);

    const auto normal = heard (Plugin().play (24000));
    enum class Way { editorCloses, pageLost, pageStartsAgain };
    const std::pair<Way, const char*> ways[] { { Way::editorCloses, "the editor closes" },
                                               { Way::pageLost, "its page is lost" },
                                               { Way::pageStartsAgain, "a page starts again" } };
    for (const auto& [way, name] : ways)
    {
        SCOPED_TRACE (name);
        Plugin plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.p.createEditor());
        auto* shell = dynamic_cast<ry::ShellEditor*> (editor.get());
        ASSERT_NE (shell, nullptr);
        if (way == Way::editorCloses)
            shell->faceEvent (listen ("band"));
        else
            plugin.events.handle (listen ("band"));
        EXPECT_LT (heard (plugin.play (24000)).first, -60.0) << "listening to the band";

        if (way == Way::editorCloses)
            editor.reset();
        else if (way == Way::pageLost) // what the web view's page-lost listener calls
            ry::FaceEvents::faceGone (plugin.p, plugin.grabbedIds, plugin.settingKeys);
        else
            plugin.events.handle (object ({ { "t", "ready" } }));
        const auto [lowDb, sibilantDb] = heard (plugin.play (24000));
        EXPECT_NEAR (lowDb, normal.first, 0.01);
        EXPECT_NEAR (sibilantDb, normal.second, 0.01);
    }

    if (xdgWas.isEmpty())
        unsetenv ("XDG_CONFIG_HOME");
    else
        setenv ("XDG_CONFIG_HOME", xdgWas.toRawUTF8(), 1);
    settings.getFile().deleteRecursively();
}
