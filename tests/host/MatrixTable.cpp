/*
 * Collects one result per combination of format, sample rate and block label, and prints them as a
 * text grid. Rows and columns appear in the order in which add first saw them.
 */
#include "MatrixTable.h"

#include <iostream>

juce::String MatrixTable::key (const juce::String& format, double sampleRate, const juce::String& block)
{
    // The rate loses its fraction here, giving keys such as "VST3/44100/512". Both add and print
    // build their keys through this function, so they agree.
    return format + "/" + juce::String ((int) sampleRate) + "/" + block;
}

void MatrixTable::add (const juce::String& format, double sampleRate, const juce::String& block, Result result)
{
    formats.addIfNotAlreadyThere (format);
    rates.addIfNotAlreadyThere (sampleRate);
    blocks.addIfNotAlreadyThere (block);
    // Adding the same combination again replaces the earlier result.
    cells[key (format, sampleRate, block)] = result;
}

void MatrixTable::print() const
{
    std::cout << "\nHost matrix (format x rate x block):\n" << juce::String ("format  rate   |").toStdString();

    for (const auto& block : blocks)
        std::cout << block.paddedLeft (' ', 7);

    std::cout << '\n';

    for (const auto& format : formats)
    {
        for (double rate : rates)
        {
            std::cout << format.paddedRight (' ', 8) << juce::String ((int) rate).paddedRight (' ', 7) << "|";

            for (const auto& block : blocks)
            {
                const auto it = cells.find (key (format, rate, block));
                // A dash marks a combination that was never added, while "n/a" marks one added as
                // notRun.
                const auto* mark = it == cells.end()      ? "-"
                                   : it->second == passed ? "pass"
                                   : it->second == failed ? "FAIL"
                                                          : "n/a";
                std::cout << juce::String (mark).paddedLeft (' ', 7);
            }

            std::cout << '\n';
        }
    }

    std::cout << std::endl;
}
