/*
 * These tests check how the plug-in shell presents its parameters and itself to a host: ids and
 * order, value curves, text in both directions, programs, MIDI flags and bus layouts. Each test
 * builds its own ShellProcessor, so no parameter state passes from one to the next. Text is
 * checked through the parameter objects, which work in the normalised 0 to 1 range, so expected
 * values are converted on the way in or out. The process locale is the one thing shared beyond a
 * test, and CommaLocale restores it on scope exit.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "Settings.h"
#include "ry/shell/ParamConversions.h"
#include "ry/shell/ShellProcessor.h"

using zuzov::testing::setting;

namespace
{
/** Sets the process locale to one that writes decimal commas, as a GTK or Qt host does on a German, French or Russian
    desktop, and puts the old one back. */
struct CommaLocale
{
    // The name is copied into a string because a later setlocale call may overwrite the buffer the
    // query returns.
    CommaLocale() : previous (std::setlocale (LC_ALL, nullptr))
    {
        // A failed setlocale returns null and leaves the locale as it was, so the names are tried
        // in turn until one is installed.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "es_ES.UTF-8" })
            if (std::setlocale (LC_ALL, name) != nullptr)
            {
                active = name;
                break;
            }
    }
    ~CommaLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    std::string previous;
    // Stays null when none of the names is installed; a test must check it before relying on
    // decimal commas.
    const char* active = nullptr;
};

// The reference points into the processor's own parameter, so it must not outlive p.
juce::RangedAudioParameter& param (ry::ShellProcessor& p, const char* id)
{
    auto* found = p.state.getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}
} // namespace

TEST (ShellParameters, FourHostParametersWithVersionHintOne)
{
    ry::ShellProcessor p;
    const auto& params = p.getParameters();
    const char* ids[] { "freq", "thr", "range", "bypass" };

    // An ASSERT, since the loop below indexes four entries and must not run on a shorter list.
    ASSERT_EQ (params.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), ids[i]);
        EXPECT_EQ (ranged->getVersionHint(), 1);
    }
    EXPECT_EQ (p.getName(), "Velloran Zuzov Lite");
    EXPECT_EQ (params[0]->getName (64), "Frequency");
    // Compares addresses: the host must get the very parameter held in the state, not a second one
    // with the same id.
    EXPECT_EQ (p.getBypassParameter(), &param (p, "bypass"));
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p.getBypassParameter()), nullptr);
    EXPECT_EQ (p.bypassIndex, 3);
    EXPECT_EQ (p.paramRefs.size(), 4u);
}

TEST (ShellParameters, FrequencyUsesTheLogCurve)
{
    ry::ShellProcessor p;
    auto& freq = param (p, "freq");

    // The limits come from the shared settings, so the checks follow a change of range.
    const auto spec = setting ("freq");
    EXPECT_FLOAT_EQ (freq.convertFrom0to1 (0.0f), spec.min);
    EXPECT_FLOAT_EQ (freq.convertFrom0to1 (1.0f), spec.max);
    EXPECT_NEAR (freq.convertFrom0to1 (0.5f), std::sqrt (spec.min * spec.max), 0.05f); // halfway is the geometric mean
    EXPECT_FLOAT_EQ (freq.convertTo0to1 (spec.min), 0.0f);
    EXPECT_FLOAT_EQ (freq.convertTo0to1 (spec.max), 1.0f);
    EXPECT_FLOAT_EQ (freq.convertTo0to1 (spec.max * 4.0f), 1.0f);
    EXPECT_FLOAT_EQ (freq.convertFrom0to1 (-1.0f), spec.min);
}

TEST (ShellParameters, ValueToTextByMagnitude)
{
    ry::ShellProcessor p;
    auto& freq = param (p, "freq");
    auto& thr = param (p, "thr");
    auto& range = param (p, "range");

    // Decimals depend on the size without the sign: two below 10, one from 10, none from 100. So
    // -9.5 gives "-9.50" but -14 gives "-14.0".
    const std::vector<std::tuple<juce::RangedAudioParameter*, float, const char*>> cases {
        { &freq, 6500.0f, "6500" }, { &thr, -14.0f, "-14.0" }, { &thr, -9.5f, "-9.50" },
        { &range, 8.0f, "8.00" },   { &thr, -60.0f, "-60.0" }, { &range, 0.0f, "0.00" },
    };
    for (const auto& [prm, value, text] : cases)
        EXPECT_EQ (prm->getText (prm->convertTo0to1 (value), 0), text) << value;
}

TEST (ShellParameters, TextRoundsHalvesToEvenFromOneHundred)
{
    // The halves here are exact in binary, so they are true ties: 6500.5 goes down to 6500 and
    // 6501.5 up to 6502. 9.999 keeps the two decimals of a value below 10 even though it rounds to
    // "10.00".
    const std::vector<std::pair<float, const char*>> cases {
        { 6500.5f, "6500" }, { 6501.5f, "6502" }, { -100.5f, "-100" }, { 100.0f, "100" },
        { 12.25f, "12.2" },  { -12.0f, "-12.0" }, { 1.2f, "1.20" },    { 9.999f, "10.00" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (ry::paramText (value), text) << value;
}

TEST (ShellParameters, TextToValueUnderstandsSuffixesAndClamps)
{
    ry::ShellProcessor p;
    auto& freq = param (p, "freq");
    auto& thr = param (p, "thr");

    // Out-of-range numbers stop at the nearer limit: "50" gives 2000 and "+3" gives 0 for the
    // threshold. Text without a number, such as "abc", lands on the frequency's minimum.
    const std::vector<std::tuple<juce::RangedAudioParameter*, const char*, float>> cases {
        { &freq, "8k", 8000.0f },        { &freq, "6.5 kHz", 6500.0f },
        { &freq, "50", 2000.0f },        { &freq, "abc", 2000.0f },
        { &freq, " 7000 Hz ", 7000.0f }, { &freq, "1e4", 10000.0f },
        { &thr, "-20", -20.0f },         { &thr, "+3", 0.0f },
        { &thr, "-9.5dB", -9.5f },       { &thr, "-1e9", -60.0f },
        { &thr, "-.5", -0.5f },
    };
    for (const auto& [prm, text, value] : cases)
        EXPECT_NEAR (prm->convertFrom0to1 (prm->getValueForText (text)), value, 0.01f) << text;
}

TEST (ShellHostAnswers, ProgramsAndMidi)
{
    ry::ShellProcessor p;

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (7), "");
    // Choosing a program that does not exist is ignored, and the current one stays 0.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

TEST (ShellHostAnswers, BusLayouts)
{
    ry::ShellProcessor p;
    using Set = juce::AudioChannelSet;
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (p.getMainBusNumInputChannels() == 2 && p.getMainBusNumOutputChannels() == 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");

    struct Case
    {
        juce::AudioProcessor::BusesLayout layout;
        bool ok;
        const char* what;
    };
    // Input and output may each be mono or stereo, but the output may not have fewer channels than
    // the input, and a disabled input is refused.
    const Case cases[] {
        { layout (Set::mono(), Set::mono()), true, "mono to mono" },
        { layout (Set::stereo(), Set::stereo()), true, "stereo to stereo" },
        { layout (Set::mono(), Set::stereo()), true, "mono to stereo" },
        { layout (Set::stereo(), Set::mono()), false, "stereo to mono" },
        { layout (Set::disabled(), Set::stereo()), false, "no input" },
        { layout (Set::create5point1(), Set::create5point1()), false, "5.1" },
        { layout (Set::stereo(), Set::create5point1()), false, "stereo to 5.1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.ok) << c.what;
}

TEST (ShellParameters, TextIsTheSameInEveryLocale)
{
    // Declared before the processor, so the comma locale is in force from its construction until
    // after its destruction.
    CommaLocale locale;
    // Under a locale with decimal points the checks below would pass without showing anything.
    if (locale.active == nullptr)
        GTEST_SKIP() << "no locale that writes decimal commas is installed (tools/setup.sh installs de_DE.UTF-8)";

    ry::ShellProcessor p;
    auto& thr = param (p, "thr");
    auto& range = param (p, "range");

    // Shown with a point, and read back to the value shown.
    for (const auto& [prm, value, text] : { std::tuple (&thr, -14.5f, "-14.5"), std::tuple (&range, 7.25f, "7.25") })
    {
        // Formatting that followed the locale would write "-14,5" here.
        const auto shown = prm->getText (prm->convertTo0to1 (value), 0);
        EXPECT_EQ (shown, juce::String (text)) << locale.active;
        // The fractions make a lost decimal part visible: a reader that stopped at the mark would
        // turn "-14.5" into -14, far outside the 0.01 tolerance.
        EXPECT_NEAR (prm->convertFrom0to1 (prm->getValueForText (shown)), value, 0.01f) << locale.active;
    }

    // Typed with either decimal mark.
    const std::vector<std::tuple<juce::RangedAudioParameter*, const char*, float>> typed {
        { &thr, "-14.5", -14.5f }, { &thr, "-14,5", -14.5f }, { &thr, "-14,5 dB", -14.5f },
        { &range, "7.25", 7.25f }, { &range, "7,25", 7.25f }, { &range, ",5", 0.5f },
    };
    for (const auto& [prm, text, value] : typed)
        EXPECT_NEAR (prm->convertFrom0to1 (prm->getValueForText (text)), value, 0.01f) << text << " " << locale.active;
}
