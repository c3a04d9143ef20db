#include <gtest/gtest.h>

#include <set>

#include "ry/shell/Config.h"
#include "zuzov/Catalogue.h"

namespace
{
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
} // namespace

TEST (Description, IsEqualOnEveryCallWithIndependentFactories)
{
    const auto a = ry::describePlugin();
    const auto b = ry::describePlugin();

    EXPECT_EQ (a.width, 900);
    EXPECT_EQ (a.height, 560);
    EXPECT_EQ (a.width, b.width);
    EXPECT_EQ (a.height, b.height);
    ASSERT_EQ (a.params.size(), b.params.size());
    for (size_t i = 0; i < a.params.size(); ++i)
    {
        EXPECT_EQ (a.params[i].id, b.params[i].id);
        EXPECT_EQ (a.params[i].def, b.params[i].def);
    }
    EXPECT_TRUE (a.engineBypass);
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

    const auto& freq = cfg.params[0];
    EXPECT_EQ (freq.min, 2000.0f);
    EXPECT_EQ (freq.max, 12000.0f);
    EXPECT_EQ (freq.def, 6500.0f);
    EXPECT_EQ (freq.unit, "Hz");
    EXPECT_EQ (freq.mapping(), ry::ParamSpec::logarithmic);
}

TEST (Catalogue, HasTwelveUniqueEntriesInOrderWithDefaultsInRange)
{
    const auto all = fxp::list();
    const std::vector<std::string> ids { "freq", "width", "thr",  "range", "rel",    "mix",
                                         "out",  "look",  "link", "mode",  "detect", "bypass" };
    ASSERT_EQ (all.size(), ids.size());

    std::set<std::string> seen;
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ (all[i].id, ids[i]);
        EXPECT_TRUE (seen.insert (all[i].id).second);
        EXPECT_GE (all[i].def, all[i].min) << all[i].id;
        EXPECT_LE (all[i].def, all[i].max) << all[i].id;
    }

    EXPECT_EQ (all[fxp::mode].choices, (std::vector<std::string> { "Wideband", "Split band", "Dynamic bell" }));
    EXPECT_EQ (all[fxp::mode].max, 2.0f);
    EXPECT_EQ (all[fxp::mode].def, 1.0f);
    EXPECT_EQ (all[fxp::detect].max, 1.0f);
    EXPECT_EQ (all[fxp::width].def, 1.2f);
    for (int i : { fxp::mode, fxp::detect, fxp::bypass })
        EXPECT_EQ (all[(size_t) i].mapping(), ry::ParamSpec::linear);
    EXPECT_EQ (all[fxp::rel].mapping(), ry::ParamSpec::time);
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
