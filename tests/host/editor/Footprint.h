#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

namespace editorhost
{

/** What this process holds at one moment, for telling whether closing an editor gave back what opening it took. */
struct Footprint
{
    std::int64_t heapBytes = 0; // allocated and not freed, in every malloc arena and in mmapped blocks
    std::int64_t residentKb = 0;
    int openFiles = 0;
    int threads = 0;

    static Footprint now();

    juce::String describe() const;
};

} // namespace editorhost
