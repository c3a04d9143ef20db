/*
 * Checks how messages from the editor's page act on the plug-in. FaceEvents::handle() goes by an
 * event's "t": "set" and "grab" reach a parameter, "msg" the engine, "ui" the stored text, "zoom"
 * and "ready" the callbacks given at construction. The ids held and the setting keys sent are kept
 * in lists owned by the caller, so the static endGestures() and faceGone() can close what a page
 * left open. Face bundles a processor with those lists and callbacks; Watch and MessageProbe
 * record what a parameter's listeners and the engine hear.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ry/shell/FaceEvents.h"
#include "ry/webview/EventJson.h"

namespace
{
// Builds an event with "id" and "v" left out when empty or void, so a call with fewer arguments
// tests a property that is missing, not one that is blank.
juce::var event (const juce::String& t, const juce::var& v = {}, const juce::String& id = {})
{
    auto* object = new juce::DynamicObject();
    juce::var e (object);
    object->setProperty ("t", t);
    if (id.isNotEmpty())
        object->setProperty ("id", id);
    if (! v.isVoid())
        object->setProperty ("v", v);
    return e;
}

/** Counts what the face's events do to one parameter: gestures begun and ended, values changed. */
struct Watch : juce::AudioProcessorParameter::Listener
{
    // The listener stays registered for this object's lifetime, so a Watch must be declared after
    // its Face: it is then destroyed first, while the parameter still exists.
    explicit Watch (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~Watch() override { param.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& param;
    int begins = 0, ends = 0, changes = 0;
};

/** Records the messages the engine is given. */
struct MessageProbe : ry::Engine
{
    std::vector<juce::var> messages;

    void prepare (double, int, int) override {}
    void process (juce::AudioBuffer<float>&, const float*, const ry::HostInfo&) override {}
    int latencySamples() const override { return 0; }
    int latencyHint (const float*) override { return 0; }
    void report (juce::DynamicObject&) override {}
    void setSidechain (const float*, const float*) override {}
    // Copying a var shares its object, so a message can later be compared by identity.
    void message (const juce::var& m) override { messages.push_back (m); }
};

// A processor and an event handler with recording callbacks. The members above events are what its
// references and callbacks reach, so they must be declared before it. The lambdas capture this, so
// a Face must stay where it was built.
struct Face
{
    ry::ShellProcessor p;
    juce::StringArray grabbedIds;
    juce::StringArray settingKeys;
    int readies = 0;
    std::vector<juce::Point<int>> sizes;
    // Empty means no screen is known, and zoom is then not limited by one.
    std::optional<juce::Rectangle<int>> area;
    ry::FaceEvents events { p,
                            { grabbedIds, settingKeys, [this] { ++readies; },
                              [this] (int w, int h) {
                                  sizes.push_back ({ w, h });
                              },
                              [this] { return area; } } };

    void send (const juce::var& e) { events.handle (e); }
    // Reads the parameter in its own units, not on the host's scale of 0 to 1.
    float value (const char* id) { return p.state.getRawParameterValue (id)->load(); }
    juce::RangedAudioParameter& param (const char* id) { return *p.state.getParameter (id); }
    // The text is copied under uiLock, because uiText is shared between threads.
    juce::String ui()
    {
        const juce::ScopedLock lock (p.uiLock);
        return p.uiText;
    }
};
} // namespace

TEST (FaceEvents, SetHoldsTheValueToItsRangeInItsOwnUnits)
{
    struct Case
    {
        const char* id;
        juce::var v;
        float expected;
    };
    // Numbers and bools are both taken. true is 1, which lies above thr's range of -60 to 0 and so
    // becomes 0, while 0.2 for bypass becomes 0. 1e300 is too large for a float and must still
    // land on the upper end.
    const Case cases[] {
        { "thr", -20, -20.0f },        { "thr", 5, 0.0f },       { "thr", -100.5, -60.0f },
        { "thr", true, 0.0f },         { "thr", false, 0.0f },   { "thr", (juce::int64) -30, -30.0f },
        { "thr", 1e300, 0.0f },        { "range", 12.5, 12.5f }, { "freq", 8000, 8000.0f },
        { "freq", 50000.0, 12000.0f }, { "bypass", true, 1.0f }, { "bypass", 0.2, 0.0f },
    };
    for (const auto& c : cases)
    {
        Face face;
        Watch watch (face.param (c.id));
        face.send (event ("set", c.v, c.id));
        // The tolerance is relative, so an expected 0 must be met exactly.
        EXPECT_NEAR (face.value (c.id), c.expected, std::abs (c.expected) * 1e-5f) << c.id << " " << c.v.toString();
        EXPECT_EQ (watch.changes, 1) << "the host hears of every set";
        EXPECT_EQ (watch.begins + watch.ends, 0) << "set opens no gesture";
    }
}

TEST (FaceEvents, HugeNumbersFromThePageAreHeldToTheRange)
{
    // A page's JSON.stringify writes numbers below 1e21 in full: the bridge must read them at their own end of the range.
    struct Case
    {
        const char* text;
        const char* id;
        float expected;
    };
    // Wrapped in 64 bits, -9300000000000000000 would turn into 9146744073709551616 and put thr at
    // 0, the wrong end.
    const Case cases[] {
        { R"({"t":"set","id":"thr","v":9300000000000000000})", "thr", 0.0f },
        { R"({"t":"set","id":"thr","v":-9300000000000000000})", "thr", -60.0f },
        { R"({"t":"set","id":"freq","v":123456789012345678901})", "freq", 12000.0f },
        { R"({"t":"set","id":"range","v":1e-99999999999})", "range", 0.0f },
    };
    for (const auto& c : cases)
    {
        Face f;
        f.send (ry::parseJson (c.text));
        EXPECT_EQ (f.value (c.id), c.expected) << c.text;
    }
}

TEST (FaceEvents, MalformedOrUnknownEventsChangeNothing)
{
    // Types are strict and differ by event: "grab" wants a bool, so 1 does nothing, and "zoom"
    // passes over a 64-bit integer although "set" accepts one.
    const juce::var events[] {
        event ("set", "-20", "thr"),         // a string value
        event ("set", {}, "thr"),            // no value
        event ("set", std::nan (""), "thr"), // not finite
        event ("set", -20, "threshold"),     // no such parameter
        event ("set", -20),                  // no id
        event ("Set", -20, "thr"),           // types match exactly
        event ("set", juce::Array<juce::var> { -20 }, "thr"),
        event ("", -20, "thr"),
        event ("ui", 42),
        event ("zoom", "1.25"),
        event ("zoom", true),
        event ("zoom", (juce::int64) 2),
        event ("zoom", std::nan ("")),
        event ("grab", 1, "thr"),
        event ("grab", true, "nope"),
        juce::var ("ready"),
        juce::var (5),
        juce::var(),
        juce::var (juce::Array<juce::var> { event ("ready") }),
    };

    // One Face takes them all, so a trace left by any event shows in the checks below.
    Face face;
    const auto before = face.value ("thr");
    Watch watch (face.param ("thr"));
    for (const auto& e : events)
        face.send (e);

    EXPECT_EQ (face.value ("thr"), before);
    EXPECT_EQ (watch.changes + watch.begins + watch.ends, 0);
    EXPECT_TRUE (face.grabbedIds.isEmpty());
    EXPECT_EQ (face.ui(), "");
    EXPECT_TRUE (face.sizes.empty());
    EXPECT_EQ (face.readies, 0);
}

TEST (FaceEvents, GestureBeginsAndEndsAlternate)
{
    Face face;
    Watch freq (face.param ("freq"));
    face.send (event ("grab", true, "freq"));
    // The second grab is ignored because freq is already in grabbedIds.
    face.send (event ("grab", true, "freq"));
    EXPECT_EQ (freq.begins, 1);
    EXPECT_EQ (face.grabbedIds, juce::StringArray ("freq"));

    Watch range (face.param ("range"));
    face.send (event ("grab", false, "range"));
    EXPECT_EQ (range.ends, 0) << "no end without a begin";

    Watch thr (face.param ("thr"));
    face.send (event ("grab", true, "thr"));
    face.send (event ("set", -20, "thr"));
    face.send (event ("set", -21, "thr"));
    face.send (event ("grab", false, "thr"));
    // The id left the list with the first release, so this one ends nothing.
    face.send (event ("grab", false, "thr"));
    EXPECT_EQ (thr.begins, 1);
    EXPECT_EQ (thr.changes, 2);
    EXPECT_EQ (thr.ends, 1);
    EXPECT_EQ (face.grabbedIds, juce::StringArray ("freq"));
}

TEST (FaceEvents, ClosingEndsEveryOpenGesture)
{
    Face face;
    Watch range (face.param ("range"));
    Watch freq (face.param ("freq"));
    face.send (event ("grab", true, "range"));
    face.send (event ("grab", true, "freq"));
    face.grabbedIds.add ("gone"); // an id whose parameter does not exist is passed over

    // Empties the caller's list as well, so a later call can't end the same gesture twice.
    ry::FaceEvents::endGestures (face.p, face.grabbedIds);
    EXPECT_EQ (range.ends, 1);
    EXPECT_EQ (freq.ends, 1);
    EXPECT_TRUE (face.grabbedIds.isEmpty());
}

TEST (FaceEvents, APageStartingAgainEndsTheDragsItsLastLifeLeftOpen)
{
    // A knob drag cut short by a reload: "grab" true went out, "grab" false never will.
    Face face;
    Watch thr (face.param ("thr"));
    Watch freq (face.param ("freq"));
    face.send (event ("grab", true, "thr"));
    face.send (event ("set", -30, "thr"));
    face.send (event ("grab", true, "freq"));

    face.send (event ("ready"));
    EXPECT_EQ (thr.ends, 1);
    EXPECT_EQ (freq.ends, 1);
    EXPECT_TRUE (face.grabbedIds.isEmpty());
    EXPECT_EQ (face.readies, 1);

    // The new page's own drag begins and ends as ever; a second "ready" finds nothing open.
    face.send (event ("grab", true, "thr"));
    face.send (event ("grab", false, "thr"));
    face.send (event ("ready"));
    // Two begins and two ends: the reload closed the first drag, the page itself the second.
    EXPECT_EQ (thr.begins, 2);
    EXPECT_EQ (thr.ends, 2);
}

TEST (FaceEvents, UiStoresTheFirst8000Characters)
{
    Face face;
    face.send (event ("ui", juce::String::repeatedString ("ab", 4500)));
    EXPECT_EQ (face.ui(), juce::String::repeatedString ("ab", 4000));

    // At two bytes a character, a cut at 8000 bytes would leave 4000 characters.
    const auto accented = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 9000);
    face.send (event ("ui", accented));
    EXPECT_EQ (face.ui().length(), 8000) << "counted in characters, not bytes";

    face.send (event ("ui", "{\"slot\":\"A\"}"));
    EXPECT_EQ (face.ui(), "{\"slot\":\"A\"}");
}

TEST (FaceEvents, ZoomResizesToTheDesignTimesTheFactor)
{
    // The factor is held between 0.5 and 4: 0.2 gives 900 * 0.5 = 450, and 10 gives 3600. The
    // face's area is empty here, so no screen reduces it.
    const std::pair<juce::var, juce::Point<int>> cases[] {
        { 1.25, { 1125, 700 } },  { 0.2, { 450, 280 } }, { 4, { 3600, 2240 } },
        { 10.0, { 3600, 2240 } }, { 2, { 1800, 1120 } }, { 1.0, { 900, 560 } },
    };
    for (const auto& [z, size] : cases)
    {
        Face face;
        face.send (event ("zoom", z));
        ASSERT_EQ (face.sizes.size(), 1u) << z.toString();
        EXPECT_EQ (face.sizes[0], size) << z.toString();
    }
}

TEST (FaceEvents, ZoomNeverPushesTheWindowPastTheScreen)
{
    // The largest that fits: 88 % of the user area's width and 86 % of its height, as at opening.
    struct Case
    {
        double z;
        std::optional<juce::Rectangle<int>> area;
        juce::Point<int> size;
    };
    // For 1600 x 960 the height decides: 0.86 * 960 / 560 is 1.474, below the asked 1.5, giving
    // 1326.9 x 825.6. The screen's limit can go under zoom's own 0.5, down to 0.4, which is why
    // 300 x 200 yields 360 x 224.
    const Case cases[] {
        { 1.5, juce::Rectangle<int> (1600, 960), { 1327, 826 } },   // 150 % asked on a 1600 x 1000 screen
        { 1.0, juce::Rectangle<int> (1024, 570), { 788, 490 } },    // 100 % on a 1024 x 600 screen
        { 1.25, juce::Rectangle<int> (2560, 1400), { 1125, 700 } }, // fits: as asked
        { 2.0, juce::Rectangle<int> (300, 200), { 360, 224 } },     // never below 0.4
        { 1.5, std::nullopt, { 1350, 840 } },                       // no screen known
    };
    for (const auto& c : cases)
    {
        Face face;
        face.area = c.area;
        face.send (event ("zoom", c.z));
        ASSERT_EQ (face.sizes.size(), 1u) << c.z;
        EXPECT_EQ (face.sizes[0], c.size) << c.z;
    }
}

TEST (FaceEvents, ReadyAsksForAFullStateEveryTime)
{
    Face face;
    face.send (event ("ready"));
    face.send (event ("ready", 1));
    EXPECT_EQ (face.readies, 2);
}

TEST (FaceEvents, MsgReachesTheEngineUnchanged)
{
    Face face;
    auto probe = std::make_unique<MessageProbe>();
    // The processor takes ownership below, so this pointer holds as long as p.engine is not
    // replaced.
    auto* seen = probe.get();
    face.p.engine = std::move (probe);

    auto* settings = new juce::DynamicObject();
    const juce::var payload (settings);
    settings->setProperty ("type", "set");
    settings->setProperty ("k", "listen");
    settings->setProperty ("v", "band");
    face.send (event ("msg", payload));
    // Without "v" the engine still gets a message, a void one.
    face.send (event ("msg"));

    ASSERT_EQ (seen->messages.size(), 2u);
    // The very same object is expected, not an equal copy.
    EXPECT_TRUE (seen->messages[0].getDynamicObject() == payload.getDynamicObject());
    EXPECT_TRUE (seen->messages[1].isVoid());
}

TEST (FaceEvents, TheFaceSettingsItGaveAreWithdrawnWhenItGoes)
{
    Face face;
    auto probe = std::make_unique<MessageProbe>();
    auto* seen = probe.get();
    face.p.engine = std::move (probe);

    // The key is a var so that a number can take the place of a name.
    auto message = [] (const juce::var& type, const juce::var& key)
    {
        auto* m = new juce::DynamicObject();
        const juce::var holder (m);
        m->setProperty ("type", type);
        m->setProperty ("k", key);
        m->setProperty ("v", "band");
        return holder;
    };
    face.send (event ("msg", message ("set", "listen")));
    face.send (event ("msg", message ("set", "listen")));
    face.send (event ("msg", message ("set", "solo")));
    // Not face settings, or keys no engine has: passed on all the same, never withdrawn.
    face.send (event ("msg", message ("poke", "other")));
    face.send (event ("msg", message ("set", 7)));
    face.send (event ("msg", message ("set", "")));
    face.send (event ("msg", message ("set", juce::String::repeatedString ("k", 65))));
    face.send (event ("msg", "listen"));
    // Three settings and five others make 8; "listen" was sent twice but is listed once, in the
    // order first seen.
    EXPECT_EQ (seen->messages.size(), 8u);
    EXPECT_EQ (face.settingKeys, juce::StringArray ({ "listen", "solo" }));

    // Each key once, as a "set" without a value.
    seen->messages.clear();
    ry::FaceEvents::faceGone (face.p, face.grabbedIds, face.settingKeys);
    ASSERT_EQ (seen->messages.size(), 2u);
    for (const auto& [m, key] : { std::pair { seen->messages[0], "listen" }, std::pair { seen->messages[1], "solo" } })
    {
        EXPECT_EQ (m["type"].toString(), "set");
        EXPECT_EQ (m["k"].toString(), key);
        EXPECT_FALSE (m.hasProperty ("v"));
    }
    // The first call emptied settingKeys, so there is nothing left to withdraw.
    ry::FaceEvents::faceGone (face.p, face.grabbedIds, face.settingKeys);
    EXPECT_EQ (seen->messages.size(), 2u) << "withdrawn once";

    // A page starting again withdraws them too, before it is sent its state.
    face.send (event ("msg", message ("set", "listen")));
    seen->messages.clear();
    face.send (event ("ready"));
    ASSERT_EQ (seen->messages.size(), 1u);
    EXPECT_EQ (seen->messages[0]["k"].toString(), "listen");

    // A page gone wrong cannot grow the list without end.
    for (int i = 0; i < 100; ++i)
        face.send (event ("msg", message ("set", "key" + juce::String (i))));
    // The 100 keys all differ, so without a cap the list would hold 100; the "ready" above had
    // emptied it before the loop.
    EXPECT_EQ (face.settingKeys.size(), ry::FaceEvents::maxSettingKeys);
}
