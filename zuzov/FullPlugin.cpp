// The full edition's program: the shell made from the full edition's description, linked into its wrappers only.

#include "ry/shell/ShellProcessor.h"
#include "zuzov/Editions.h"

ry::Config ry::describePlugin()
{
    return zuzov::fullEdition();
}

// Called by the framework's wrappers, on the thread that creates the plug-in.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ry::ShellProcessor();
}
