// One file's report plot, drawn with the framework's software renderer into an image: two panels on one time axis,
// each column showing the deepest value of what falls into it, so a short burst is never averaged away.

#include "ReportPlot.h"

#include <cmath>

#include "zuzov/dsp/Design.h"

namespace zuzov::render::plot
{

namespace
{
// Bottom of the level panel's scale: a column at or below this level gets no bar.
constexpr float levelFloorDb = -60.0f;
// One column per pixel, 710 between the panels' edges.
constexpr int columns = right - left;

const juce::Colour ink { 0xff202428 }, faint { 0xff6b7280 }, grid { 0xffe3e6ea };
const juce::Colour levelColour { 0xff98a2ae }, aboveColour { 0xfffbe3c4 }, crossingColour { 0xffe07b10 };

/** Per column: the loudest input, the deepest cut and whether the detector read above the threshold. */
struct Columns
{
    // Starting values for the maxima taken in gather. Input levels are floored at -120 dB when
    // they are measured, so a column that no stretch reaches looks like silence.
    std::vector<float> levelDb = std::vector<float> (columns, -120.0f);
    std::vector<float> cutDb = std::vector<float> (columns, 0.0f);
    std::vector<bool> above = std::vector<bool> (columns, false);
};

/** The columns a stretch of input time [from, to) seconds covers, at least one. */
std::pair<int, int> span (double from, double to, double seconds)
{
    // A 71 s file has 10 columns a second, so a stretch from 1.02 to 1.04 s gives 10.2 and 10.4,
    // rounded outwards to [10, 11). Neighbouring stretches may share a column, which is why gather
    // keeps maxima.
    const double scale = columns / std::max (seconds, 1e-9);
    const int first = juce::jlimit (0, columns - 1, (int) std::floor (from * scale));
    // As first is at most columns - 1, the lower limit first + 1 stays within the upper one, and
    // the shortest stretch still gets a column.
    const int last = juce::jlimit (first + 1, columns, (int) std::ceil (to * scale));
    return { first, last };
}

// Folds the trace's points into pixel columns. Level and detector state stay at processing time,
// while cuts move back by the latency: with 2 ms of it, a cut from 100 to 105 ms is drawn from 98
// to 103 ms.
Columns gather (const Trace& t)
{
    Columns c;
    const double latency = t.latency / t.sampleRate;
    for (size_t i = 0; i < t.points.size(); ++i)
    {
        const auto& p = t.points[i];
        const double from = t.startSeconds (i), to = (double) p.end / t.sampleRate;
        // Stretches that start once the input has ended belong to the flush. Without this test
        // span would clamp them into the last column; the test on the shifted cut below does the
        // same for both ends.
        if (from < t.seconds())
            for (auto [x, end] = span (from, to, t.seconds()); x < end; ++x)
            {
                c.levelDb[(size_t) x] = std::max (c.levelDb[(size_t) x], p.inputDb);
                c.above[(size_t) x] = c.above[(size_t) x] || t.aboveThreshold (p);
            }
        // The cut acts on the sound a look-ahead late: it belongs to the input that much earlier.
        if (to - latency > 0.0 && from - latency < t.seconds())
            for (auto [x, end] = span (std::max (0.0, from - latency), to - latency, t.seconds()); x < end; ++x)
                c.cutDb[(size_t) x] = std::max (c.cutDb[(size_t) x], p.reductionDb);
    }
    return c;
}

juce::String db (double v, int decimals = 1)
{
    return juce::String (v, decimals) + " dB";
}

/** The settings in two lines: how it detects and reduces, then how it moves and what comes out. */
juce::StringArray settingsLines (const Trace& t)
{
    const auto part = [&t] (int i)
    {
        const bool choice = fxp::table::settings[i].kind != ry::ParamSpec::continuous;
        return settingName (i) + (choice ? ": " : " ") + settingText (i, t.values[(size_t) i]);
    };
    juce::StringArray first, second;
    for (int i : { fxp::mode, fxp::detect, fxp::freq, fxp::width, fxp::thr, fxp::range })
        first.add (part (i));
    for (int i : { fxp::rel, fxp::look, fxp::link, fxp::mix, fxp::out })
        second.add (part (i));
    if (t.values[fxp::bypass] > 0.5f)
        second.add (part (fxp::bypass));
    if (t.listen != Listen::result)
        second.add (juce::String ("Listening to ") + (t.listen == Listen::band ? "the band" : "what is removed"));
    return { first.joinIntoString (",  "), second.joinIntoString (",  ") };
}

// The 0.5 dB in the text is typed by hand and has to follow Trace::reducingFromDb, which decides
// what counts as reducing.
juce::String totalsText (const Trace& t)
{
    const double f = t.values[fxp::freq], w = t.values[fxp::width];
    const double share = 100.0 * t.reducingSeconds() / std::max (t.seconds(), 1e-9);
    return "Removed from the band " + juce::String (design::lowerEdge (f, w) / 1000.0, 1) + " to "
           + juce::String (design::upperEdge (f, w) / 1000.0, 1) + " kHz: " + db (t.bandRemovedDb())
           + "     Reducing (cut of 0.5 dB or more): " + juce::String (t.reducingSeconds(), 2) + " s of "
           + juce::String (t.seconds(), 2) + " s (" + juce::String (juce::roundToInt (share)) + " %)"
           + "     Deepest cut: " + db (t.deepestCutDb())
           + "     Threshold crossings: " + juce::String (t.thresholdCrossings());
}

/** Time ticks: a step of 1, 2 or 5 times a power of ten that gives at most ten of them. */
void timeAxis (juce::Graphics& g, double seconds)
{
    // The factors 2, 2.5 and 2 repeat, so the step runs through 0.01, 0.02, 0.05, 0.1 and so on.
    // For 12 s a step of 1 would give 12 intervals, too many, so it becomes 2, with marks from 0
    // to 12.
    double step = 0.01;
    for (int k = 0; seconds / step > 10.0; ++k)
        step *= k % 3 == 1 ? 2.5 : 2.0;
    g.setFont (10.0f);
    // The small slack keeps the last mark when k * step rounds to just above the file's length.
    for (int k = 0; k * step <= seconds + 1e-9; ++k)
    {
        const int x = left + (int) std::lround (k * step / std::max (seconds, 1e-9) * columns);
        g.setColour (grid);
        g.fillRect (x, levelTop, 1, reductionBottom - levelTop);
        g.setColour (faint);
        // The decimals follow the step so that neighbouring marks read differently: a step of 0.02
        // shows two, 0.5 shows one and 2 shows none.
        g.drawText (juce::String (k * step, step < 1.0 ? (step < 0.1 ? 2 : 1) : 0) + " s", x - 30, reductionBottom + 3,
                    60, 12, juce::Justification::centred);
    }
}

// Paints each column from back to front: the shading over the full height, the level bar, then the
// crossing tick, which would be hidden if drawn earlier.
void levelPanel (juce::Graphics& g, const Columns& c)
{
    const int h = levelBottom - levelTop;
    for (int x = 0; x < columns; ++x)
    {
        if (c.above[(size_t) x])
        {
            g.setColour (aboveColour);
            g.fillRect (left + x, levelTop, 1, h);
        }
        // The ratio is how far down the scale the level lies: -15 dB gives 1 - 0.25 = 0.75, a bar
        // of 90 of the panel's 120 pixels. Levels above 0 dB are held at full height.
        const float share = juce::jlimit (0.0f, 1.0f, 1.0f - c.levelDb[(size_t) x] / levelFloorDb);
        g.setColour (levelColour);
        g.fillRect (left + x, levelBottom - (int) std::lround (share * h), 1, (int) std::lround (share * h));
        // Only the first column of a shaded run gets a tick. Crossings that fall into the same or
        // touching columns merge, so there can be fewer ticks than the total printed above the
        // panels.
        if (c.above[(size_t) x] && (x == 0 || ! c.above[(size_t) x - 1]))
        {
            g.setColour (crossingColour);
            g.fillRect (left + x, levelTop, 1, 8);
        }
    }
    g.setColour (faint);
    g.setFont (10.0f);
    // Marks at 0, -20, -40 and -60 land 0, 40, 80 and 120 pixels down; the 6 taken off centres the
    // 12-pixel label on its level.
    for (int dbMark = 0; dbMark >= (int) levelFloorDb; dbMark -= 20)
        g.drawText (juce::String (dbMark), left - 40, levelTop + (int) (h * dbMark / levelFloorDb) - 6, 34, 12,
                    juce::Justification::centredRight);
    g.setColour (ink);
    g.drawText ("Input level, dBFS (shaded: detector above threshold, ticks: crossings)", left, levelTop - 14, columns,
                12, juce::Justification::centredLeft);
}

// Here scaleDb is the cut that fills the panel. It is a divisor and must be above zero; draw
// passes at least 1.
void reductionPanel (juce::Graphics& g, const Columns& c, double scaleDb)
{
    const int h = reductionBottom - reductionTop;
    g.setColour (reductionColour);
    for (int x = 0; x < columns; ++x)
    {
        // A cut of 3 dB on a 12 dB scale fills a quarter of the 84 pixels, 21 of them.
        const int depth = (int) std::lround (juce::jlimit (0.0, 1.0, c.cutDb[(size_t) x] / scaleDb) * h);
        if (depth > 0)
            g.fillRect (left + x, reductionTop, 1, depth);
    }
    g.setColour (faint);
    g.setFont (10.0f);
    g.drawText ("0", left - 40, reductionTop - 6, 34, 12, juce::Justification::centredRight);
    g.drawText ("-" + juce::String (scaleDb, 0), left - 40, reductionBottom - 6, 34, 12,
                juce::Justification::centredRight);
    g.setColour (ink);
    g.drawText ("Reduction, dB", left, reductionTop - 14, columns, 12, juce::Justification::centredLeft);
}
} // namespace

juce::Image draw (const Trace& trace, const juce::String& title)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    g.setColour (ink);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (title, 10, 6, width - 20, 18, juce::Justification::centredLeft);
    g.setFont (11.0f);
    const auto lines = settingsLines (trace);
    for (int i = 0; i < lines.size(); ++i)
        g.drawText (lines[i], 10, 26 + 14 * i, width - 20, 14, juce::Justification::centredLeft);
    // The totals make a long line, so the text may be squeezed to 80 % of its width before it is
    // shortened.
    g.drawFittedText (totalsText (trace), 10, 56, width - 20, 14, juce::Justification::topLeft, 1, 0.8f);

    const auto c = gather (trace);
    // The scale takes in the range setting and a cut deeper than it, rounded up because the bottom
    // label has no decimals: a range of 6 and a deepest cut of 7.9 give 8.
    const double scaleDb = std::ceil (std::max ({ (double) trace.values[fxp::range], trace.deepestCutDb(), 1.0 }));
    // The order matters: grid lines first, so the bars cover them, and the frames last, so the
    // bars do not paint over their edges.
    timeAxis (g, trace.seconds());
    levelPanel (g, c);
    reductionPanel (g, c, scaleDb);
    g.setColour (levelColour);
    g.drawRect (left, levelTop, columns, levelBottom - levelTop);
    g.drawRect (left, reductionTop, columns, reductionBottom - reductionTop);
    return image;
}

} // namespace zuzov::render::plot
