// zuzov-render: de-esses audio files offline through the plug-in's own processor. See helpText() for the usage.

#include <iostream>

#include <juce_events/juce_events.h>

#include "Batch.h"
#include "Interrupt.h"
#include "MergeReports.h"
#include "Options.h"
#include "WorkList.h"

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    auto parsed = zuzov::render::parseOptions (args);
    const auto usageError = [] (const juce::String& message)
    {
        std::cerr << "zuzov-render: " << message << " (see zuzov-render --help)" << std::endl;
        return 2;
    };
    if (parsed.error.isNotEmpty())
        return usageError (parsed.error);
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

    if (parsed.options.mergeReports)
        return zuzov::render::mergeReports (parsed.options);

    auto& options = parsed.options;
    if (options.filesFrom.isNotEmpty())
    {
        const auto list = zuzov::render::readFileList (options.filesFrom, juce::File::getCurrentWorkingDirectory());
        if (list.error.isNotEmpty())
            return usageError (list.error);
        options.inputs.addArray (list.paths);
    }
    const auto shard = zuzov::render::chooseShard (options, zuzov::render::processEnvironment);
    if (shard.error.isNotEmpty())
        return usageError (shard.error);

    juce::ScopedJuceInitialiser_GUI juce;
    zuzov::render::watchInterrupts();
    return zuzov::render::runBatch (options, shard);
}
