// zuzov-render: de-esses audio files offline through the plug-in's own processor. See helpText() for the usage.

#include <iostream>

#include <juce_events/juce_events.h>

#include "Batch.h"
#include "Interrupt.h"
#include "Options.h"

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = zuzov::render::parseOptions (args);
    if (parsed.error.isNotEmpty())
    {
        std::cerr << "zuzov-render: " << parsed.error << " (see zuzov-render --help)" << std::endl;
        return 2;
    }
    if (parsed.options.help)
    {
        std::cout << zuzov::render::helpText();
        return 0;
    }
    if (parsed.options.version)
    {
        std::cout << zuzov::render::versionText();
        return 0;
    }
    if (parsed.options.listPresets)
    {
        std::cout << zuzov::render::presetList();
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    zuzov::render::watchInterrupts();
    return zuzov::render::runBatch (parsed.options);
}
