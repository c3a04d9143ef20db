/*
 * Neutral defaults for the optional engine operations: zero tail, empty state text, and idle, MIDI
 * and restore calls ignored.
 */
#include "ry/shell/Engine.h"

namespace ry
{

double Engine::tailSeconds (const float*) const
{
    return 0.0;
}
void Engine::idle (const float*) {}
juce::String Engine::saveState()
{
    return {};
}
void Engine::processMidi (juce::MidiBuffer&, int, const float*, const HostInfo&) {}
void Engine::restoreState (const juce::String&) {}

} // namespace ry
