#pragma once

#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

enum class PluginFormatKind { vst3, lv2 };

/** Which of our plug-ins the suite runs: the Lite (four parameters) or the full edition (every setting, and a key
    input). Chosen once, before any check, from the command line. */
enum class Edition { lite, full };

/** Our parameters as a host reaches them, found by id rather than by index (each format adds a host-side bypass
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
        const char* name; // the name hosts list it under
        float min;
        float max;
        int curve; // the settings table's: logarithmic (2) or time (3) map through our curves under VST3
        bool toggle;
        std::vector<juce::String> choices; // a choice parameter's labels, else empty
    };

    /** The edition whose parameters specs() lists, and its LV2 URI; set once, before anything else. */
    static void useEdition (Edition);
    static Edition edition();
    static juce::String lv2Uri();

    static int count();
    static int bypass(); // position of the bypass in specs()
    static int key();    // position of the key choice, or -1 (the Lite has none)

    /** Position of the parameter with this id, or -1. */
    static int indexOf (const juce::String& id);

    /** One plain value per parameter, in the order of specs(). */
    using Values = std::vector<float>;

    static const std::vector<Spec>& specs();

    /** Our defaults in plain units, from the settings table the plug-in was built from. */
    static const Values& defaults();

    HostParameters (juce::AudioPluginInstance& instance, PluginFormatKind format);

    /** Empty when every parameter was found, else what is missing. */
    juce::String missing() const { return problem; }

    void setPlain (int index, float plain);
    float plain (int index) const;

    /** The host's parameter for a position of specs(), or null when it was not found. */
    juce::AudioProcessorParameter* parameter (int index) const { return params[(size_t) index]; }

    /** Plain values are equal within a small share of the range (normalised floats carry rounding). */
    static bool samePlain (int index, float a, float b);

private:
    float toNormalised (int index, float plain) const;
    float fromNormalised (int index, float normalised) const;

    PluginFormatKind format;
    std::vector<juce::AudioProcessorParameter*> params;
    juce::String problem;
};
