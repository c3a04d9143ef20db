// The temporary file is created with O_EXCL under a name no other file has; the final step is a rename, which
// either happens whole or not at all. Without --force the rename refuses to replace (renameat2 RENAME_NOREPLACE,
// or a hard link where the file system lacks it), so a file that appears while we render is not clobbered either.
// The framework's stream makes the file durable (fsync) before the rename. Left alone, the kernel would hold the
// whole file in memory until then and write it all at that moment, while the render waits: a tenth of a batch's
// time on a virtual disk. So the file's written pages are handed to the disk as the render goes, and the final sync
// waits only for the last of them.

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
    CheckedStream (OutputFile& o) : owner (o), out (*o.file), failed (o.failed) {}
    ~CheckedStream() override { flush(); }

    // The framework's flush also syncs the file to the disk, which a writer asks for as it closes: that waits for
    // the disk, so it is left to commit(), which the batch thread runs while the workers go on rendering. What the
    // stream still buffers goes to the file there too.
    void flush() override { failed = failed || out.getStatus().failed(); }
    bool setPosition (juce::int64 pos) override { return note (out.setPosition (pos)); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool write (const void* data, size_t bytes) override
    {
        const bool ok = note (out.write (data, bytes));
        owner.startWriteback (out.getPosition());
        return ok;
    }

private:
    bool note (bool ok)
    {
        failed = failed || ! ok;
        return ok;
    }

    OutputFile& owner;
    juce::FileOutputStream& out;
    bool& failed;
};

OutputFile::OutputFile (const juce::File& t) : target (t) {}

OutputFile::~OutputFile()
{
    file.reset();
    closeTemp();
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
        tempFd = fd;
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
    return std::make_unique<CheckedStream> (*this);
}

void OutputFile::startWriteback (juce::int64 written)
{
    // What the stream still buffers is not in the kernel yet; it goes with the next range, or with the final sync.
    if (tempFd < 0 || written - writebackFrom < writebackStep)
        return;
    ::sync_file_range (tempFd, writebackFrom, written - writebackFrom, SYNC_FILE_RANGE_WRITE);
    writebackFrom = written;
}

void OutputFile::closeTemp()
{
    if (tempFd >= 0)
        ::close (tempFd);
    tempFd = -1;
}

bool OutputFile::commit (bool replace, juce::String& error)
{
    file->flush();
    failed = failed || file->getStatus().failed();
    file.reset();
    closeTemp();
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
