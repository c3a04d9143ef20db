// Feeds arbitrary face events to the handler: JSON text read as the bridge reads it, and objects built from the bytes
// with every value type. Nothing may crash; after every event each parameter stays within its range, the face's text
// within its limit, the window within its zoom range, and each parameter's gesture is open exactly while its id is
// among the grabbed ids (so begins and ends always alternate).

#include <cstdint>
#include <limits>
#include <map>

#include <fuzzer/FuzzedDataProvider.h>

#include "ry/shell/FaceEvents.h"
#include "ry/shell/StateStream.h"
#include "ry/webview/EventJson.h"

namespace
{
void check (bool ok)
{
    if (! ok)
        __builtin_trap();
}

/** Open gestures per parameter id, as the parameters report them. */
struct Gestures : juce::AudioProcessorParameter::Listener
{
    std::map<int, int> open;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override { open[index] += starting ? 1 : -1; }
};

struct Rig
{
    Rig()
    {
        for (auto* param : p.getParameters())
            param->addListener (&gestures);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ry::ShellProcessor p;
    Gestures gestures;
    juce::StringArray grabbedIds;
    juce::StringArray settingKeys;
    juce::Point<int> size;
    ry::FaceEvents events { p,
                            { grabbedIds, settingKeys,
                              [this] { check (ry::StateStream::record (p, true, 1.0).isObject()); },
                              [this] (int w, int h) {
                                  size = { w, h };
                              } } };
};

Rig& rig()
{
    static Rig r;
    return r;
}

const char* const types[] { "ready", "set", "grab", "ui", "msg", "zoom", "Set", "" };
const char* const ids[] { "freq", "thr", "range", "bypass", "width", "" };

juce::var anyValue (FuzzedDataProvider& in, int depth);

// Text as the bridge delivers it: always well-formed (it is built from the page's JSON), so each byte becomes one
// character (0 ... 255) rather than raw UTF-8 that could be malformed.
juce::String anyText (FuzzedDataProvider& in, size_t maxLength)
{
    juce::String text;
    for (const char c : in.ConsumeRandomLengthString (maxLength))
        if (c != 0)
            text += juce::String::charToString ((juce::juce_wchar) static_cast<unsigned char> (c));
    return text;
}

juce::var anyNumber (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange (0, 4))
    {
        case 0: return in.ConsumeIntegral<int>();
        case 1: return (juce::int64) in.ConsumeIntegral<int64_t>();
        case 2: return in.ConsumeFloatingPoint<double>();
        case 3: return in.ConsumeFloatingPointInRange (-100.0, 13000.0);
        default: break;
    }
    const double special[] { std::numeric_limits<double>::quiet_NaN(),  std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),  std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(), -0.0 };
    return special[in.ConsumeIntegralInRange<size_t> (0, std::size (special) - 1)];
}

juce::var anyObject (FuzzedDataProvider& in, int depth)
{
    auto* o = new juce::DynamicObject();
    juce::var holder (o);
    const int count = in.ConsumeIntegralInRange (0, 4);
    for (int i = 0; i < count; ++i)
    {
        const auto name = anyText (in, 12);
        o->setProperty (name.isEmpty() ? juce::String ("k") : name, anyValue (in, depth + 1));
    }
    return holder;
}

juce::var anyValue (FuzzedDataProvider& in, int depth)
{
    switch (in.ConsumeIntegralInRange (0, depth > 2 ? 3 : 5))
    {
        case 0: return {};
        case 1: return in.ConsumeBool();
        case 2: return anyNumber (in);
        case 3: return anyText (in, 9000);
        case 4: return anyObject (in, depth);
        default: break;
    }
    juce::Array<juce::var> items;
    const int count = in.ConsumeIntegralInRange (0, 3);
    for (int i = 0; i < count; ++i)
        items.add (anyValue (in, depth + 1));
    return items;
}

juce::var anyEvent (FuzzedDataProvider& in)
{
    auto* o = new juce::DynamicObject();
    juce::var e (o);
    if (in.ConsumeBool())
        o->setProperty ("t", in.ConsumeBool() ? juce::var (types[in.ConsumeIntegralInRange (0, 7)]) : anyValue (in, 1));
    if (in.ConsumeBool())
        o->setProperty ("id", in.ConsumeBool() ? juce::var (ids[in.ConsumeIntegralInRange (0, 5)]) : anyValue (in, 1));
    if (in.ConsumeBool())
        o->setProperty ("v", anyValue (in, 0));
    return e;
}

void checkInvariants (Rig& r)
{
    auto& p = r.p;
    for (size_t i = 0; i < p.cfg.params.size(); ++i)
    {
        const float v = p.paramRefs[i]->load();
        check (v >= p.cfg.params[i].min && v <= p.cfg.params[i].max);
    }
    {
        const juce::ScopedLock lock (p.uiLock);
        check (p.uiText.length() <= ry::ShellProcessor::maxUiText);
    }
    check (r.settingKeys.size() <= ry::FaceEvents::maxSettingKeys);
    check (r.size == juce::Point<int>()
           || (r.size.x >= 450 && r.size.x <= 3600 && r.size.y >= 280 && r.size.y <= 2240));

    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        const int open = r.gestures.open[param->getParameterIndex()];
        check (open == (r.grabbedIds.contains (id) ? 1 : 0));
    }
    juce::StringArray unique (r.grabbedIds);
    unique.removeDuplicates (false);
    check (unique.size() == r.grabbedIds.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& r = rig();

    // The bytes as the bridge would hand them over: JSON text, read as the bridge reads it (the page's text is always
    // well-formed UTF-8), over-long numbers and deep nesting included.
    const auto* text = reinterpret_cast<const char*> (data);
    if (juce::CharPointer_UTF8::isValidString (text, (int) size))
    {
        r.events.handle (ry::parseJson (juce::String::fromUTF8 (text, (int) size)));
        checkInvariants (r);
    }

    FuzzedDataProvider in (data, size);
    while (in.remaining_bytes() > 0)
    {
        r.events.handle (anyEvent (in));
        checkInvariants (r);
    }

    ry::FaceEvents::faceGone (r.p, r.grabbedIds, r.settingKeys);
    checkInvariants (r);
    return 0;
}
