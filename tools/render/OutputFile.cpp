// The temporary file is created with O_EXCL under a name no other file has; the final step is a rename, which
// either happens whole or not at all. Without --force the rename refuses to replace (renameat2 RENAME_NOREPLACE,
// or a hard link where the file system lacks it), so a file that appears while we render is not clobbered either.

#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

namespace zuzov::render
{

namespace
{
juce::String systemError (int code)
{
    return juce::String::fromUTF8 (std::strerror (code)).toLowerCase();
}

bool renameNoReplace (const char* from, const char* to, int& code)
{
    if (renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    code = errno;
    if (code != EINVAL && code != ENOSYS)
        return false;

    if (link (from, to) != 0)
    {
        code = errno;
        return false;
    }
    unlink (from);
    return true;
}
} // namespace

/** Forwards to the temporary file and remembers a failed write, which a writer might otherwise not report. */
class OutputFile::CheckedStream : public juce::OutputStream
{
public:
    CheckedStream (juce::FileOutputStream& f, bool& failedFlag) : out (f), failed (failedFlag) {}
    ~CheckedStream() override { flush(); }

    void flush() override
    {
        out.flush();
        failed = failed || out.getStatus().failed();
    }
    bool setPosition (juce::int64 pos) override { return note (out.setPosition (pos)); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool write (const void* data, size_t bytes) override { return note (out.write (data, bytes)); }

private:
    bool note (bool ok)
    {
        failed = failed || ! ok;
        return ok;
    }

    juce::FileOutputStream& out;
    bool& failed;
};

OutputFile::OutputFile (const juce::File& t) : target (t) {}

OutputFile::~OutputFile()
{
    file.reset();
    if (! committed && temp != juce::File())
        temp.deleteFile();
}

namespace
{
/** A random source per thread: the framework's shared one is not safe to draw from on several threads at once, and
    files of a batch are opened on several. Two threads that seed alike only make O_EXCL try another name. */
juce::Random& threadRandom()
{
    thread_local juce::Random random (juce::Time::getHighResolutionTicks()
                                      ^ (juce::int64) std::hash<std::thread::id>() (std::this_thread::get_id()));
    return random;
}
} // namespace

bool OutputFile::open (juce::String& error)
{
    const auto folder = target.getParentDirectory();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto name = "." + target.getFileName() + "." + juce::String::toHexString (threadRandom().nextInt())
                          + ".part";
        const auto candidate = folder.getChildFile (name);
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
        {
            error = "cannot create a file in " + folder.getFullPathName() + ": " + systemError (errno);
            return false;
        }
        ::close (fd);
        temp = candidate;
        file = std::make_unique<juce::FileOutputStream> (temp);
        if (file->openedOk())
            return true;
        error = "cannot write in " + folder.getFullPathName() + ": " + file->getStatus().getErrorMessage();
        return false;
    }
    error = "cannot find a free temporary name in " + folder.getFullPathName();
    return false;
}

std::unique_ptr<juce::OutputStream> OutputFile::stream()
{
    return std::make_unique<CheckedStream> (*file, failed);
}

bool OutputFile::commit (bool replace, juce::String& error)
{
    file->flush();
    failed = failed || file->getStatus().failed();
    file.reset();
    if (failed)
    {
        error = "writing failed (is the disk full?)";
        return false;
    }

    const auto from = temp.getFullPathName();
    const auto to = target.getFullPathName();
    int code = 0;
    const bool moved = replace ? std::rename (from.toRawUTF8(), to.toRawUTF8()) == 0
                               : renameNoReplace (from.toRawUTF8(), to.toRawUTF8(), code);
    if (moved)
    {
        committed = true;
        return true;
    }
    if (replace)
        code = errno;
    error = code == EEXIST ? juce::String ("appeared while rendering; left alone (use --force to replace it)")
                           : "cannot move the result into place: " + systemError (code);
    return false;
}

} // namespace zuzov::render
