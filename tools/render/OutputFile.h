#pragma once

#include <memory>

#include <juce_core/juce_core.h>

namespace zuzov::render
{

/** An output written to a hidden temporary file beside its target and renamed onto it only when complete, so a
    failed or interrupted render never leaves a partial file and never touches an existing one.

    Use: open(), give stream() to a writer (which owns it), destroy the writer, then commit(). Destroying an
    uncommitted OutputFile deletes the temporary file. */
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);
    ~OutputFile();

    /** Creates the temporary file; false (and `error` set) if it cannot be made. */
    bool open (juce::String& error);

    /** A new stream into the temporary file for a writer to own; it records any write that fails. */
    std::unique_ptr<juce::OutputStream> stream();

    /** Moves the finished file onto the target. Without `replace`, an existing target is left alone and the
        commit fails. */
    bool commit (bool replace, juce::String& error);

private:
    class CheckedStream;

    juce::File target;
    juce::File temp;
    std::unique_ptr<juce::FileOutputStream> file;
    bool failed = false;
    bool committed = false;
};

} // namespace zuzov::render
