#pragma once

#include <juce_core/juce_core.h>

namespace ry
{

/** Nesting deeper than this is refused: the face's events are two or three levels deep. */
constexpr int maxJsonDepth = 64;

/** Text with more object members than this in all is refused: the face's events hold a handful. The framework's
    reader looks each member's name up among those its object already has, and its names among every name it has
    seen, so many members would cost work that grows with their square. */
constexpr int maxJsonMembers = 4096;

/** JSON text from a page, read as the framework's parser reads it, less three of that parser's faults:

    - its integer reading overflows on integer parts of 19 or more digits (9300000000000000000 reads as a large
      negative number) and its exponent reading on exponents of ten digits or more (1e99999999999 reads as some small
      number); such numbers, and any with an exponent of five digits or more, are first rewritten with at most 18
      significant digits and a short exponent, which it reads right (beyond the range of a double: 1e999, infinity,
      or 0);
    - it takes whatever character follows a minus sign as a digit ("-x" reads as -72): such text is refused;
    - it reads each level of nesting one call deeper: text nested deeper than maxJsonDepth is refused;
    - text with more than maxJsonMembers object members, or that is not well-formed UTF-8, is refused.

    The work grows with the text's length and no faster. Refused text gives void, as text that is not JSON does. Any thread. */
juce::var parseJson (const juce::String& text);

} // namespace ry
