#pragma once

#include <juce_core/juce_core.h>

namespace zuzov::render
{

/** A one-line progress bar on standard error, drawn only when standard error is a terminal (never into a log or a
    pipe) and the run is not quiet. Redrawn at most ten times a second; clear() wipes it before other output. Only the
    batch's own thread draws, so lines from parallel renders never mix. */
class Progress
{
public:
    explicit Progress (bool quiet);

    /** Shows `label` and a bar at `fraction` (0..1); a new label shows at once. */
    void draw (const juce::String& label, double fraction);
    void clear();

private:
    bool enabled;
    bool shown = false;
    juce::String lastLabel;
    double lastDraw = 0.0;
};

} // namespace zuzov::render
