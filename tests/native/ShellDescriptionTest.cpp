/*
 * Pins what hosts, saved projects and the face depend on: the plugin description, the settings
 * catalogue with the Lite's selection from it, and the rule that picks a parameter's curve.
 * Expected settings are compared field by field through one shared helper, which leaves the
 * display name to its callers because the Lite and the catalogue name the same setting
 * differently. The tests share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include <set>

#include "ry/shell/Config.h"
#include "zuzov/Catalogue.h"

namespace
{
// Sets just the five fields varied in the mapping cases; the others stay as a new ParamSpec has
// them.
ry::ParamSpec specWith (int kind, std::string unit, int hint, float min, float max)
{
    ry::ParamSpec s;
    s.kind = kind;
    s.unit = std::move (unit);
    s.mappingHint = hint;
    s.min = min;
    s.max = max;
    return s;
}

/** Every field a host, a saved project or the face reads of a setting, but its display name. */
void expectSameSetting (const ry::ParamSpec& actual, const ry::ParamSpec& expected)
{
    // The one check without a label. Those after it print the expected id, so a mismatch here
    // explains a run of failures below.
    EXPECT_EQ (actual.id, expected.id);
    EXPECT_EQ (actual.kind, expected.kind) << expected.id;
    EXPECT_EQ (actual.unit, expected.unit) << expected.id;
    EXPECT_EQ (actual.min, expected.min) << expected.id;
    EXPECT_EQ (actual.max, expected.max) << expected.id;
    EXPECT_EQ (actual.def, expected.def) << expected.id;
    EXPECT_EQ (actual.mappingHint, expected.mappingHint) << expected.id;
    EXPECT_EQ (actual.choices, expected.choices) << expected.id;
}
} // namespace

TEST (Description, IsEqualOnEveryCallWithIndependentFactories)
{
    // The two descriptions must agree in their values, while the engines made from them must be
    // separate objects.
    const auto a = ry::describePlugin();
    const auto b = ry::describePlugin();

    EXPECT_EQ (a.width, 900);
    EXPECT_EQ (a.height, 560);
    EXPECT_EQ (a.width, b.width);
    EXPECT_EQ (a.height, b.height);
    // Stops the test on a size mismatch, as the loop indexes both lists with one counter.
    ASSERT_EQ (a.params.size(), b.params.size());
    for (size_t i = 0; i < a.params.size(); ++i)
    {
        EXPECT_EQ (a.params[i].id, b.params[i].id);
        EXPECT_EQ (a.params[i].def, b.params[i].def);
    }
    EXPECT_TRUE (a.engineBypass);
    // False only when all four flags are, so a failure does not tell which one is set.
    EXPECT_FALSE (a.sidechain || a.wantsMidi || a.instrument || a.midiEffect);
    EXPECT_EQ (a.bypassId, "bypass");
    EXPECT_EQ (a.resourceNames, b.resourceNames);
    EXPECT_EQ (a.resourceCount, b.resourceCount);

    auto e1 = a.makeEngine();
    auto e2 = b.makeEngine();
    ASSERT_NE (e1, nullptr);
    EXPECT_NE (e1.get(), e2.get());
}

TEST (Description, ShowsTheFourLiteParametersUnderTheirDisplayNames)
{
    const auto cfg = ry::describePlugin();
    const std::vector<std::pair<std::string, std::string>> expected {
        { "freq", "Frequency" }, { "thr", "Threshold" }, { "range", "Range" }, { "bypass", "Bypass" }
    };

    ASSERT_EQ (cfg.params.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (cfg.params[i].id, expected[i].first);
        EXPECT_EQ (cfg.params[i].name, expected[i].second);
    }

    // Each is its catalogue entry whole but for the name: range, default, unit, curve, kind and choices.
    const auto all = zuzov::fxp::list();
    // Translates a position in the Lite's list to one in the catalogue: 0, 1, 2, 3 become 0, 2, 3,
    // 11. The order has to match `expected` above.
    const int index[] = { zuzov::fxp::freq, zuzov::fxp::thr, zuzov::fxp::range, zuzov::fxp::bypass };
    for (size_t i = 0; i < expected.size(); ++i)
        expectSameSetting (cfg.params[i], all[(size_t) index[i]]);
    // Frequency can take the logarithmic curve because its range starts at 2000, above zero.
    EXPECT_EQ (cfg.params[0].mapping(), ry::ParamSpec::logarithmic);
}

// The one place the settings' values are written out a second time: hosts, saved projects and automation rely on
// the ids, ranges, defaults and choices, so a change to zuzov/settings.json must be made here too, on purpose.
TEST (Catalogue, HoldsTheSettingsUsersAndSavedProjectsRelyOn)
{
    using S = ry::ParamSpec;
    struct Row
    {
        const char* id;
        const char* name;
        int kind;
        const char* unit;
        float min, max, def;
        // Holds the stored hint, not the resulting curve: it is S::automatic for the choices and
        // the toggle, whose mapping() is linear.
        int curve;
        std::vector<std::string> choices;
    };
    // Row order is pinned too, since a setting's position is its index: mode is row 9, bypass 11
    // and key 12, as checked further down. A row inserted in the middle would shift each index
    // after it.
    const std::vector<Row> rows {
        { "freq", "FREQUENCY", S::continuous, "Hz", 2000.0f, 12000.0f, 6500.0f, S::logarithmic, {} },
        { "width", "WIDTH", S::continuous, "oct", 0.3f, 3.0f, 1.2f, S::logarithmic, {} },
        { "thr", "THRESHOLD", S::continuous, "dB", -60.0f, 0.0f, -14.0f, S::decibel, {} },
        { "range", "RANGE", S::continuous, "dB", 0.0f, 24.0f, 8.0f, S::decibel, {} },
        { "rel", "RELEASE", S::continuous, "ms", 10.0f, 500.0f, 60.0f, S::time, {} },
        { "mix", "MIX", S::continuous, "%", 0.0f, 100.0f, 100.0f, S::linear, {} },
        { "out", "OUTPUT", S::continuous, "dB", -24.0f, 24.0f, 0.0f, S::decibel, {} },
        { "look", "LOOKAHEAD", S::continuous, "ms", 0.0f, 10.0f, 2.0f, S::time, {} },
        { "link", "STEREO LINK", S::continuous, "%", 0.0f, 100.0f, 100.0f, S::linear, {} },
        { "mode",
          "Reduce",
          S::choice,
          "",
          0.0f,
          2.0f,
          1.0f,
          S::automatic,
          { "Wideband", "Split band", "Dynamic bell" } },
        { "detect", "Detect", S::choice, "", 0.0f, 1.0f, 0.0f, S::automatic, { "Relative", "Absolute" } },
        { "bypass", "Bypass", S::toggle, "", 0.0f, 1.0f, 0.0f, S::automatic, {} },
        { "key", "KEY", S::choice, "", 0.0f, 1.0f, 0.0f, S::automatic, { "Input", "Sidechain" } },
    };

    const auto all = zuzov::fxp::list();
    ASSERT_EQ (all.size(), rows.size());
    ASSERT_EQ ((size_t) zuzov::fxp::count, rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& r = rows[i];
        ry::ParamSpec pinned;
        pinned.id = r.id;
        pinned.kind = r.kind;
        pinned.unit = r.unit;
        pinned.min = r.min;
        pinned.max = r.max;
        pinned.def = r.def;
        pinned.mappingHint = r.curve;
        pinned.choices = r.choices;
        expectSameSetting (all[i], pinned);
        // Checked apart, since expectSameSetting passes over the name. This is the catalogue's own
        // name, such as "KEY"; the table's hostName for that setting is "Key".
        EXPECT_EQ (all[i].name, r.name) << r.id;
    }
    EXPECT_EQ (zuzov::fxp::mode, 9);
    EXPECT_EQ (zuzov::fxp::bypass, 11);
    EXPECT_EQ (zuzov::fxp::key, 12);
    EXPECT_STREQ (zuzov::fxp::table::settings[zuzov::fxp::key].hostName, "Key");
    EXPECT_STREQ (zuzov::fxp::table::settings[zuzov::fxp::link].hostName, "Stereo link");
    for (const auto& s : zuzov::fxp::table::settings) // a file render has no key signal to listen to
        EXPECT_EQ (s.rendered, std::string (s.id) != "key") << s.id;

    // The Lite: what it shows, in host order, and the hidden settings it holds at values of its own.
    std::vector<std::pair<int, std::string>> shown;
    // Reducing each entry to a pair lets one comparison cover the list's length, order and
    // contents.
    for (const auto& s : zuzov::lite::table::shown)
        shown.emplace_back (s.index, s.name);
    EXPECT_EQ (shown, (std::vector<std::pair<int, std::string>> {
                          { 0, "Frequency" }, { 2, "Threshold" }, { 3, "Range" }, { 11, "Bypass" } }));
    std::vector<std::pair<int, float>> fixed;
    for (const auto& f : zuzov::lite::table::fixed)
        fixed.emplace_back (f.index, f.value);
    // The values are choice positions: 1 is the second of mode's choices, 0 the first of the other
    // two. They equal the catalogue defaults at present but are pinned separately, so a change to
    // either shows up on its own.
    EXPECT_EQ (fixed, (std::vector<std::pair<int, float>> { { 9, 1.0f }, { 10, 0.0f }, { 12, 0.0f } }))
        << "Split band, Relative, key Input";
}

TEST (Catalogue, EveryDefaultLiesInItsRangeAndEveryChoiceMapsLinearly)
{
    const auto all = zuzov::fxp::list();
    std::set<std::string> seen;
    for (const auto& p : all)
    {
        // insert gives false in `second` for an id already met, so a duplicate fails here.
        EXPECT_TRUE (seen.insert (p.id).second) << p.id;
        EXPECT_GE (p.def, p.min) << p.id;
        EXPECT_LE (p.def, p.max) << p.id;
        if (p.kind != ry::ParamSpec::continuous)
        {
            EXPECT_EQ (p.mapping(), ry::ParamSpec::linear) << p.id;
        }
    }
    EXPECT_EQ (all[zuzov::fxp::rel].mapping(), ry::ParamSpec::time);
}

TEST (ParamSpec, MappingFollowsHintUnitAndRange)
{
    using S = ry::ParamSpec;
    struct Case
    {
        S spec;
        int expected;
        const char* what;
    };
    // Kind overrules the rest: a toggle or choice is linear whatever its hint or unit. With an
    // automatic hint the unit decides, ignoring case and surrounding spaces, so " kHz " counts as
    // kHz. The range can overrule both: 3 to 3 is linear, and so is a logarithmic curve from 0,
    // where the logarithm has no value. Time keeps its curve from 0.
    const Case cases[] {
        { specWith (S::continuous, " kHz ", S::automatic, 1, 10), S::logarithmic, "kHz unit" },
        { specWith (S::continuous, "sec", S::automatic, 1, 10), S::time, "sec unit" },
        { specWith (S::continuous, "DB", S::automatic, -10, 10), S::decibel, "DB unit" },
        { specWith (S::continuous, "%", S::automatic, 0, 100), S::linear, "percent" },
        { specWith (S::continuous, "", S::automatic, 0, 1), S::linear, "no unit" },
        { specWith (S::continuous, "Hz", S::logarithmic, 0, 10), S::linear, "log from zero" },
        { specWith (S::continuous, "Hz", S::automatic, 0, 10), S::linear, "hz from zero" },
        { specWith (S::continuous, "ms", S::time, 0, 10), S::time, "time from zero stays time" },
        { specWith (S::toggle, "Hz", S::logarithmic, 1, 10), S::linear, "toggle" },
        { specWith (S::choice, "dB", S::decibel, 0, 2), S::linear, "choice" },
        { specWith (S::continuous, "dB", S::decibel, 3, 3), S::linear, "empty range" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.spec.mapping(), c.expected) << c.what;
}
