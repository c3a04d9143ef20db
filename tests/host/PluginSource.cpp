/*
 * Opens a bundle once and makes instances from the description found there. open() reports failure
 * by a null result with the reason in error, and create() checks the channel totals before handing
 * an instance out, so callers get stereo in and out plus any key input. The format object is kept
 * because create() needs it for each instance.
 */
#include "PluginSource.h"

PluginSource::PluginSource (PluginFormatKind kindIn, juce::File bundleIn,
                            std::unique_ptr<juce::AudioPluginFormat> formatIn, juce::PluginDescription descriptionIn)
    : formatKind (kindIn),
      bundleDir (std::move (bundleIn)),
      format (std::move (formatIn)),
      description (std::move (descriptionIn))
{
}

std::unique_ptr<PluginSource> PluginSource::open (PluginFormatKind kind, const juce::File& bundle, juce::String& error,
                                                  const juce::String& lv2Uri)
{
    if (! bundle.isDirectory())
    {
        error = "no bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String identifier = bundle.getFullPathName();

    if (kind == PluginFormatKind::vst3)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
    }
    else
    {
        format = std::make_unique<juce::LV2PluginFormat>();
        // The folder has to be scanned first, because an LV2 plug-in is looked up by URI and not
        // by path.
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
        identifier = lv2Uri;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifier);

    // None and several are both refused, so found[0] below is the only candidate.
    if (found.size() != 1)
    {
        error = "expected one plug-in for " + identifier + ", found " + juce::String (found.size());
        return nullptr;
    }

    // make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<PluginSource> (new PluginSource (kind, bundle, std::move (format), *found[0]));
}

std::unique_ptr<juce::AudioPluginInstance> PluginSource::create (double sampleRate, int blockSize,
                                                                 juce::String& error) const
{
    auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        return nullptr;

    // As a host that routes nothing to a key input: the main buses only (the full edition's Sidechain stays off).
    instance->enableAllBuses();
    instance->disableNonMainBuses();

    // Stereo in and out, and whatever a key bus the format keeps on brings (under LV2, the full edition's two).
    const int keyChannels = instance->getBusCount (true) > 1 ? instance->getChannelCountOfBus (true, 1) : 0;
    // With a stereo key bus the input total must be 2 + 2 = 4, without one 2; the output total
    // must be 2 either way.
    if (instance->getTotalNumInputChannels() != 2 + keyChannels || instance->getTotalNumOutputChannels() != 2)
    {
        error = "expected stereo in and out, got " + juce::String (instance->getTotalNumInputChannels()) + " in, "
                + juce::String (instance->getTotalNumOutputChannels()) + " out";
        return nullptr;
    }

    return instance;
}
