// The Lite edition's program: the shell made from the Lite's description. Its wrappers (and the tools and tests that
// host the Lite) link this file; the full edition's link FullPlugin.cpp instead.

#include "ry/shell/ShellProcessor.h"
#include "zuzov/Editions.h"

ry::Config ry::describePlugin()
{
    return zuzov::liteEdition();
}

// Called by the framework's wrappers, on the thread that creates the plug-in.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ry::ShellProcessor();
}
