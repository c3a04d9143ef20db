#pragma once

#include <vector>

#include "ParityCase.h"

namespace zuzov::parity
{

/** What the native de-esser made of one case: the output, interleaved like the input, and one report per 512
    samples, as the page's worklet reports. */
struct Rendered
{
    std::vector<float> output;
    juce::Array<juce::var> reports;
};

/** Runs `input` (interleaved, c.channels wide), with `key` (interleaved, c.keyChannels wide; empty for none) as each
    block's side-chain, through a freshly prepared zuzov::Engine in 128-sample host blocks,
    so that its sub-blocks line up with the worklet's blocks, applying each change before the block that starts at its
    sample. Trailing samples short of a whole block are left out, as the worklet never sees them either. */
Rendered render (const ParityCase& c, const std::vector<float>& input, const std::vector<float>& key);

} // namespace zuzov::parity
