// The two plug-ins made from the one shell: what each description says, and the processor each makes.

#include <gtest/gtest.h>

#include "ry/shell/PageResources.h"
#include "ry/shell/ShellProcessor.h"
#include "zuzov/Catalogue.h"
#include "zuzov/Editions.h"

namespace
{
struct EditionRow
{
    const char* what;
    ry::Config (*describe)();
    const char* name;
    const char* indexPage;
    bool sidechain;
    int parameters;
};

const EditionRow editions[] {
    { "Lite", zuzov::liteEdition, "Velloran Zuzov Lite", "index.html", false, 4 },
    { "full", zuzov::fullEdition, "Velloran Zuzov", "full.html", true, zuzov::fxp::count },
};
} // namespace

TEST (Editions, EachNamesItselfOpensItsOwnPageAndDeclaresItsBuses)
{
    for (const auto& e : editions)
    {
        const auto cfg = e.describe();
        EXPECT_EQ (cfg.name, e.name) << e.what;
        EXPECT_EQ (cfg.indexPage, e.indexPage) << e.what;
        EXPECT_EQ (cfg.sidechain, e.sidechain) << e.what;
        EXPECT_TRUE (cfg.engineBypass) << e.what;
        EXPECT_EQ ((int) cfg.params.size(), e.parameters) << e.what;

        ry::ShellProcessor p (e.describe());
        EXPECT_EQ (p.getName(), e.name) << e.what;
        EXPECT_EQ (p.getParameters().size(), e.parameters) << e.what;
        EXPECT_EQ (p.getBypassParameter(), p.state.getParameter ("bypass")) << e.what;
        ASSERT_EQ (p.getBusCount (true), e.sidechain ? 2 : 1) << e.what;
        if (e.sidechain)
        {
            const auto* key = p.getBus (true, 1);
            EXPECT_EQ (key->getName(), "Sidechain");
            EXPECT_EQ (key->getDefaultLayout(), juce::AudioChannelSet::stereo());
            EXPECT_FALSE (key->isEnabled()) << "off until the host turns it on";
            EXPECT_EQ (p.getTotalNumInputChannels(), 2);
        }

        // The editor's page is the edition's own; the other edition's stays reachable by name.
        const ry::PageResources pages (cfg);
        const auto root = pages ("/");
        const auto named = pages (std::string ("/") + e.indexPage);
        ASSERT_TRUE (root.has_value() && named.has_value()) << e.what;
        EXPECT_EQ (root->data, named->data) << e.what;
        EXPECT_TRUE (pages ("/index.html").has_value() && pages ("/full.html").has_value()) << e.what;
    }
}

TEST (Editions, TheFullEditionShowsEverySettingInCatalogueOrderUnderItsHostName)
{
    const auto cfg = zuzov::fullEdition();
    const auto all = zuzov::fxp::list();
    const char* names[] { "Frequency", "Width",       "Threshold", "Range",  "Release", "Mix", "Output",
                          "Lookahead", "Stereo link", "Reduce",    "Detect", "Bypass",  "Key" };
    ASSERT_EQ (cfg.params.size(), all.size());
    ASSERT_EQ (std::size (names), all.size());
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& p = cfg.params[i];
        EXPECT_EQ (p.name, names[i]) << all[i].id;
        EXPECT_EQ (p.id, all[i].id);
        EXPECT_EQ (p.kind, all[i].kind) << p.id;
        EXPECT_EQ (p.unit, all[i].unit) << p.id;
        EXPECT_EQ (p.min, all[i].min) << p.id;
        EXPECT_EQ (p.max, all[i].max) << p.id;
        EXPECT_EQ (p.def, all[i].def) << p.id;
        EXPECT_EQ (p.mappingHint, all[i].mappingHint) << p.id;
        EXPECT_EQ (p.choices, all[i].choices) << p.id;
    }

    // Hosts see the choices as choices and Bypass as a toggle, each id with version hint 1.
    ry::ShellProcessor processor (zuzov::fullEdition());
    for (const char* id : { "mode", "detect", "key" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (processor.state.getParameter (id)), nullptr) << id;
    EXPECT_EQ (processor.state.getParameter ("mode")->getAllValueStrings(),
               juce::StringArray ({ "Wideband", "Split band", "Dynamic bell" }));
    for (auto* param : processor.getParameters())
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (param)->getVersionHint(), 1);
}

TEST (Editions, TheFullEditionAcceptsAKeyOfNoneOneOrTwoChannels)
{
    ry::ShellProcessor p (zuzov::fullEdition());
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set key;
        bool ok;
    };
    const Case cases[] {
        { Set::disabled(), true }, { Set::mono(), true }, { Set::stereo(), true }, { Set::create5point1(), false }
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (Set::stereo());
        layout.inputBuses.add (c.key);
        layout.outputBuses.add (Set::stereo());
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.ok) << c.key.getDescription();
    }
}

// A look-ahead change is reported to the host by the processor's timer once the frame has made it behind its fade.
TEST (Editions, TheFullEditionReportsALookAheadChangeAsItsLatency)
{
    ry::ShellProcessor p (zuzov::fullEdition());
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.getLatencySamples(), 96);

    auto& look = *p.state.getParameter ("look");
    look.setValueNotifyingHost (look.convertTo0to1 (5.0f));
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40 && p.engine->latencySamples() != 240; ++block)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    ASSERT_EQ (p.engine->latencySamples(), 240);

    // The timer's own work, called here instead of waiting for it.
    p.timerCallback();
    EXPECT_EQ (p.getLatencySamples(), 240);
}
