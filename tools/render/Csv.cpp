#include "Csv.h"

namespace zuzov::render::csv
{

juce::String field (const juce::String& text)
{
    if (! text.containsAnyOf (",\"\n\r"))
        return text;
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

juce::String line (const juce::StringArray& cells)
{
    juce::StringArray quoted;
    for (const auto& c : cells)
        quoted.add (field (c));
    return quoted.joinIntoString (",");
}

std::optional<std::vector<juce::StringArray>> parse (const juce::String& text)
{
    std::vector<juce::StringArray> records;
    juce::StringArray record;
    juce::String cell;
    bool quoted = false, any = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (quoted)
        {
            if (c == '"' && *p == '"')
            {
                cell << '"';
                ++p;
            }
            else if (c == '"')
                quoted = false;
            else
                cell << juce::String::charToString (c);
            continue;
        }
        any = true;
        if (c == '"')
            quoted = true;
        else if (c == ',')
        {
            record.add (cell);
            cell.clear();
        }
        else if (c == '\n')
        {
            record.add (cell);
            records.push_back (record);
            record.clear();
            cell.clear();
            any = false;
        }
        else if (c != '\r')
            cell << juce::String::charToString (c);
    }
    if (quoted)
        return std::nullopt;
    if (any)
    {
        record.add (cell);
        records.push_back (record);
    }
    return records;
}

} // namespace zuzov::render::csv
