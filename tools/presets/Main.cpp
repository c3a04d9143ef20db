// Makes the factory presets' files from the built plug-in at build time, as a host saves a user's preset: it loads
// the bundle, sets each preset's values through the format's own parameter interface, asks the plug-in for its
// state, and keeps of that state only what a preset sets (ry/shell/PresetState.h). The values come from
// zuzov/presets.json, through the header the build makes from it.
//
// Usage: zuzov-preset-maker [--full] vst3 BUNDLE OUT_DIR     one .vstpreset per preset, named by its label
//        zuzov-preset-maker [--full] lv2 BUNDLE              presets.ttl in the bundle, listed in its manifest.ttl
// --full makes the full edition's presets for its bundle; without it, the Lite's for the Lite's.

#include <iostream>

#include <juce_events/juce_events.h>

#include "Makers.h"

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args (argv + 1, argc - 1);
    const bool full = args[0] == "--full";
    if (full)
        args.remove (0);
    const auto edition = full ? zuzov::presets::fullEdition() : zuzov::presets::liteEdition();
    const auto absolute = [] (const juce::String& path)
    { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

    juce::String error;
    bool ok = false;
    if (args.size() == 3 && args[0] == "vst3")
        ok = zuzov::presets::makeVst3Presets (edition, absolute (args[1]), absolute (args[2]), error);
    else if (args.size() == 2 && args[0] == "lv2")
        ok = zuzov::presets::makeLv2Presets (edition, absolute (args[1]), error);
    else
    {
        std::cerr << "usage: zuzov-preset-maker [--full] vst3 BUNDLE OUT_DIR | [--full] lv2 BUNDLE\n";
        return 2;
    }

    if (! ok)
        std::cerr << "zuzov-preset-maker: " << error << "\n";
    return ok ? 0 : 1;
}
