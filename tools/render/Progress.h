#pragma once

#include <juce_core/juce_core.h>

namespace zuzov::render
{

/** A one-line progress bar on standard error, drawn only when standard error is a terminal (never into a log or a
    pipe) and the run is not quiet. Redrawn at most ten times a second; clear() wipes it before other output. */
class Progress
{
public:
    explicit Progress (bool quiet);

    void begin (const juce::String& name);
    void update (double fraction);
    void clear();

private:
    bool enabled;
    bool shown = false;
    juce::String label;
    double lastDraw = 0.0;
};

} // namespace zuzov::render
