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

    /** Writes what is still buffered, syncs the file to the disk and moves it onto the target. Without `replace`, an
        existing target is left alone and the commit fails. It may be called on another thread than the writing,
        once the writer is gone. */
    bool commit (bool replace, juce::String& error);

private:
    class CheckedStream;

    /** Asks the kernel to start writing what the stream has written since the last ask, once there is enough. */
    void startWriteback (juce::int64 written);
    void closeTemp();

    static constexpr juce::int64 writebackStep = 4 << 20;

    juce::File target;
    juce::File temp;
    int tempFd = -1; // the temporary file as created, kept open to hand its written pages to the disk
    juce::int64 writebackFrom = 0;
    std::unique_ptr<juce::FileOutputStream> file;
    bool failed = false;
    bool committed = false;
};

} // namespace zuzov::render
