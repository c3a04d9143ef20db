/*
 * Expands a reduced parameter vector into the one the wrapped engine expects. Calls that take
 * values go through fill, which rewrites the whole target vector, so nothing carries over from an
 * earlier call; the rest pass straight to the inner engine.
 */
#include "ry/shell/LiteEngine.h"

#include <algorithm>

namespace ry
{

// The work vectors take their length from the member base, which is declared first and so already
// holds the moved values. That length must cover each index a link writes.
LiteEngine::LiteEngine (std::vector<float> baseValues, std::vector<Lite::Link> linkList, std::unique_ptr<Engine> full)
    : base (std::move (baseValues)),
      links (std::move (linkList)),
      inner (std::move (full)),
      work (base.size(), 0.0f),
      idleWork (base.size(), 0.0f)
{
}

LiteEngine::~LiteEngine() = default;

void LiteEngine::fill (const float* reduced, float* full) const
{
    std::copy (base.begin(), base.end(), full);

    // Links run in list order over the base copy, so a later link to the same index wins. Base {1,
    // 2} with position 0 linked to index 1 and reduced {5} gives {1, 5}.
    for (const auto& l : links)
        l.apply (reduced[l.pos], full); // an empty function throws std::bad_function_call: a description fault
}

std::vector<float> LiteEngine::filled (const float* reduced) const
{
    std::vector<float> full (base.size());
    fill (reduced, full.data());
    return full;
}

void LiteEngine::prepare (double sampleRate, int maxBlockSize, int numOutputChannels)
{
    inner->prepare (sampleRate, maxBlockSize, numOutputChannels);
}

void LiteEngine::process (juce::AudioBuffer<float>& buffer, const float* values, const HostInfo& host)
{
    fill (values, work.data());
    inner->process (buffer, work.data(), host);
}

double LiteEngine::tailSeconds (const float* values) const
{
    // The temporary vector lives until the inner call returns, so its pointer must not be kept.
    return inner->tailSeconds (filled (values).data());
}
int LiteEngine::latencySamples() const
{
    return inner->latencySamples();
}
int LiteEngine::latencyHint (const float* values)
{
    return inner->latencyHint (filled (values).data());
}

void LiteEngine::idle (const float* values)
{
    fill (values, idleWork.data());
    inner->idle (idleWork.data());
}

void LiteEngine::report (juce::DynamicObject& object)
{
    inner->report (object);
}
void LiteEngine::setSidechain (const float* left, const float* right)
{
    inner->setSidechain (left, right);
}
void LiteEngine::message (const juce::var& msg)
{
    inner->message (msg);
}
juce::String LiteEngine::saveState()
{
    return inner->saveState();
}
void LiteEngine::restoreState (const juce::String& text)
{
    inner->restoreState (text);
}

} // namespace ry
