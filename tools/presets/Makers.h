#pragma once

#include <juce_core/juce_core.h>

#include "Values.h"

namespace zuzov::presets
{
/** Writes OUT_DIR/<label>.vstpreset for each of the edition's factory presets, each from a fresh instance of the built VST3 bundle
    loaded through the framework's VST3 hosting. False, with the reason in `error`, when any step fails. */
bool makeVst3Presets (const Edition& edition, const juce::File& bundle, const juce::File& outDir, juce::String& error);

/** Writes BUNDLE/presets.ttl for the edition's factory presets, each preset's state saved by a fresh instance of the built LV2 bundle loaded through
    lilv, and lists the presets in BUNDLE/manifest.ttl in place of any it listed before (so running it again after
    the framework rewrote the manifest, or without that, gives the same bundle). */
bool makeLv2Presets (const Edition& edition, const juce::File& bundle, juce::String& error);
} // namespace zuzov::presets
