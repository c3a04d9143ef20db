#pragma once

#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

namespace zuzov::render::csv
{

/** A cell as the report tables write it: quoted (with quotes doubled) only when it holds a comma, a quote or a line
    end. */
juce::String field (const juce::String& text);

/** A row of cells joined by commas, each through field(). */
juce::String line (const juce::StringArray& cells);

/** The records of a table as field() and line() write it, lines ending in "\n" or "\r\n"; nothing when a quote is
    left open. */
std::optional<std::vector<juce::StringArray>> parse (const juce::String& text);

} // namespace zuzov::render::csv
