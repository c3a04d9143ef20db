#include "HostParameters.h"

#include <cmath>

namespace zuzov::render
{

namespace
{
juce::RangedAudioParameter* find (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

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
    if (std::abs (held - value) > 1e-3f * std::max (1.0f, std::abs (value)))
        notes.add ("--" + id + " " + number (value) + " held to " + number (held) + " " + p->getLabel());
}
} // namespace

juce::StringArray applySettings (juce::AudioProcessor& processor, const Settings& settings)
{
    juce::StringArray notes;
    if (settings.freq.has_value())
        set (processor, "freq", *settings.freq, notes);
    if (settings.thr.has_value())
        set (processor, "thr", *settings.thr, notes);
    if (settings.range.has_value())
        set (processor, "range", *settings.range, notes);
    if (settings.bypass)
        set (processor, "bypass", 1.0f, notes);
    return notes;
}

} // namespace zuzov::render
