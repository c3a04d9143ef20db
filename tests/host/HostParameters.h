#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

enum class PluginFormatKind { vst3, lv2 };

/** Our four parameters as a host reaches them, found by id rather than by index (each format adds a host-side bypass
    and orders parameters its own way): VST3 ids are the hash of our id, LV2 parameters are "des:<URI>:<id>".

    Values are handled in plain units (hertz, decibels, 0/1) because the formats normalise differently: VST3 uses
    our own curves (frequency is logarithmic), LV2 publishes only minimum and maximum and the host maps linearly.
    The bypass is our own Bypass parameter. Under VST3 it is also the instance's bypass parameter; under LV2 the
    instance's bypass is the host's "enabled" port, a switch of the host's own that our state does not hold. */
class HostParameters
{
public:
    struct Spec
    {
        const char* id;
        float min;
        float max;
        bool logarithmic;
        bool toggle;
    };

    static constexpr int count = 4;
    static constexpr int bypass = 3; // position of the bypass in specs()

    /** One plain value per parameter, in the order of specs(). */
    using Values = std::array<float, count>;

    static const std::array<Spec, count>& specs();

    /** Our defaults in plain units, from the settings table the plug-in was built from. */
    static const Values& defaults();

    HostParameters (juce::AudioPluginInstance& instance, PluginFormatKind format);

    /** The instance's parameter for one of our ids, as the format names it; null when the host has none. */
    static juce::AudioProcessorParameter* find (juce::AudioPluginInstance& instance, PluginFormatKind format,
                                                const juce::String& id);

    /** Empty when every parameter was found, else what is missing. */
    juce::String missing() const { return problem; }

    void setPlain (int index, float plain);
    float plain (int index) const;

    /** Plain values are equal within a small share of the range (normalised floats carry rounding). */
    static bool samePlain (int index, float a, float b);

private:
    float toNormalised (int index, float plain) const;
    float fromNormalised (int index, float normalised) const;

    PluginFormatKind format;
    std::array<juce::AudioProcessorParameter*, count> params {};
    juce::String problem;
};
