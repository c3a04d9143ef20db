/*
 * Builds the processor and carries the command line's settings into it. Values are written to the
 * parameters by id and read back to see what their ranges made of them. valueOf() reads those same
 * parameters, so it needs applySettings() to have run. The listen mode is not set as a parameter
 * but sent to the engine as a message.
 */
#include "HostParameters.h"

#include <cmath>

#include "zuzov/Catalogue.h"
#include "zuzov/dsp/Engine.h"

namespace zuzov::render
{

namespace
{
juce::RangedAudioParameter* find (const juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

// Gives 2.50 as 2.5 and 3.00 as 3. Whole numbers from 100 up return before the trimming, which
// would turn 100 into 1.
juce::String number (float v)
{
    if (std::abs (v) >= 100.0f)
        return juce::String (juce::roundToInt (v));
    return juce::String (v, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

void set (juce::AudioProcessor& processor, const juce::String& id, float value, juce::StringArray& notes)
{
    auto* p = find (processor, id);
    if (p == nullptr)
        return;
    p->setValueNotifyingHost (p->convertTo0to1 (value));

    const float held = p->convertFrom0to1 (p->getValue());
    // The tolerance grows with the value, 8 Hz at 8000 Hz, so rounding in the normalised form is
    // not reported as a held value.
    if (std::abs (held - value) > 1e-3f * std::max (1.0f, std::abs (value)))
        notes.add ("--" + id + " " + number (value) + " held to " + number (held) + " " + p->getLabel());
}
} // namespace

bool Settings::bypassed() const
{
    const auto& given = values[fxp::bypass];
    // Bypass is stored as a number like the other settings; above 0.5 counts as on.
    return (given.has_value() ? *given : renderDefault (fxp::bypass)) > 0.5f;
}

float Settings::valueOf (const juce::AudioProcessor& processor, int index) const
{
    const auto* p = find (processor, fxp::table::settings[index].id);
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : values[(size_t) index].value_or (renderDefault (index));
}

std::unique_ptr<ry::ShellProcessor> makeProcessor()
{
    // Starts from the plug-in's own description and replaces its parameters and engine before the
    // shell takes it over.
    auto description = ry::describePlugin();
    description.params = fxp::list();
    description.makeEngine = [] { return std::make_unique<zuzov::Engine>(); };
    return std::make_unique<ry::ShellProcessor> (std::move (description));
}

juce::StringArray applySettings (juce::AudioProcessor& processor, const Settings& settings)
{
    juce::StringArray notes;
    for (int i = 0; i < fxp::count; ++i)
    {
        // A parameter starts at the catalogue's default exactly; only a value that differs goes through the
        // normalised form (whose round trip may move a value by a rounding step).
        const auto& given = settings.values[(size_t) i];
        const float wanted = given.value_or (renderDefault (i));
        if (given.has_value() || wanted != fxp::table::settings[i].def)
            set (processor, fxp::table::settings[i].id, wanted, notes);
    }
    return notes;
}

void applyListen (ry::ShellProcessor& processor, Listen listen)
{
    if (listen == Listen::result)
        return;
    juce::DynamicObject::Ptr message (new juce::DynamicObject());
    message->setProperty ("type", "set");
    message->setProperty ("k", "listen");
    message->setProperty ("v", listen == Listen::band ? "band" : "cut");
    processor.engine->message (juce::var (message.get()));
}

} // namespace zuzov::render
