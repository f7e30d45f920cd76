/*
 * Wraps POSIX calls for file attributes, replacing moves, deletes, folder creation and removal,
 * bounded whole-file reads, and a WriteHandle that writes only to regular files. Most calls first
 * ask an optional process-wide Hooks set, installed by ScopedHooks, whether to fail for this call
 * kind and path, which lets tests force any step to fail. The hooks live in a shared_ptr under a
 * mutex, and each caller takes its own copy, so a hook stays alive while it runs even if it is
 * uninstalled meanwhile. A WriteHandle holds one descriptor, -1 when closed; open closes any
 * earlier one and the destructor closes the last.
 */
#include "Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tlwk::platform
{
namespace
{
std::mutex hooksLock;
// Null while no ScopedHooks is installed; it is replaced whole and never changed in place, so a
// copy from currentHooks stays valid.
std::shared_ptr<const Hooks> installedHooks;

std::shared_ptr<const Hooks> currentHooks()
{
    const std::lock_guard<std::mutex> lock (hooksLock);
    return installedHooks;
}

// True only when hooks exist, have a fail callback, and that callback says yes. The lock is
// already released when the callback runs.
bool injectedFailure (Call call, const juce::String& path)
{
    const auto hooks = currentHooks();
    return hooks != nullptr && hooks->fail && hooks->fail (call, path);
}

bool statPath (const juce::String& path, struct stat& info)
{
    // stat follows symbolic links, so a link reports on its target.
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0;
}

bool isReadOnlyMode (const struct stat& info)
{
    // Looks only at the write bits, not at who the caller is: mode 0444 counts as read-only, 0644
    // does not.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// After a rename the new directory entry is only durable once the folder
// itself is flushed; a failure here does not undo the move, so it is ignored.
void flushParentFolder (const juce::String& path)
{
    const auto parent = juce::File (path).getParentDirectory().getFullPathName();
    const int dirFd = ::open (parent.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (dirFd >= 0)
    {
        ::fsync (dirFd);
        ::close (dirFd);
    }
}

// Reads the whole source (at most 1 GiB), rewrites the target in place, syncs it, and only then
// unlinks the source. If any step fails the source is kept, but the target may be partly written.
// The unlink result is ignored.
bool copyAcross (const juce::String& source, const juce::String& target)
{
    juce::MemoryBlock bytes;

    if (! readFile (source, bytes, std::size_t (1) << 30))
        return false;

    WriteHandle out;

    if (out.open (target, WriteHandle::Mode::openOrCreate) != WriteHandle::OpenResult::opened)
        return false;

    // Truncating first drops any longer old contents. The chain stops at the first failure.
    const bool ok = out.truncate (0) && out.write (bytes.getData(), bytes.getSize()) && out.flush();

    // close runs even when ok is false, so the descriptor is always released.
    if (! (out.close() && ok))
        return false;

    ::unlink (source.toRawUTF8());
    return true;
}
} // namespace

std::uint32_t getFileAttributes (const juce::String& path)
{
    if (injectedFailure (Call::getAttributes, path))
        return invalidFileAttributes;

    struct stat info {};

    if (! statPath (path, info))
        return invalidFileAttributes;

    if (S_ISDIR (info.st_mode))
        return fileAttributeDirectory;

    return isReadOnlyMode (info) ? fileAttributeReadOnly : fileAttributeNormal;
}

bool moveFileReplacing (const juce::String& source, const juce::String& target)
{
    if (injectedFailure (Call::move, target) || source.isEmpty() || target.isEmpty())
        return false;

    struct stat info {};

    // A missing target passes this check. A directory or read-only target is refused with errno
    // set to EACCES, as a permission error.
    if (statPath (target, info) && (S_ISDIR (info.st_mode) || isReadOnlyMode (info)))
    {
        errno = EACCES;
        return false;
    }

    if (::rename (source.toRawUTF8(), target.toRawUTF8()) == 0)
    {
        flushParentFolder (target);
        return true;
    }

    // EXDEV means the two paths are on different filesystems, where rename cannot work.
    if (errno == EXDEV)
        return copyAcross (source, target);

    return false;
}

bool deleteFile (const juce::String& path)
{
    if (injectedFailure (Call::deleteFile, path) || path.isEmpty())
        return false;

    struct stat info {};

    // lstat, so a symbolic link is removed itself and never followed.
    if (::lstat (path.toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return false;

    return ::unlink (path.toRawUTF8()) == 0;
}

bool createFolder (const juce::String& path)
{
    if (injectedFailure (Call::createFolder, path) || path.isEmpty())
        return false;

    // Creates one level only, so an existing folder gives false. The process umask narrows mode
    // 0777.
    return ::mkdir (path.toRawUTF8(), 0777) == 0;
}

bool removeDirectory (const juce::String& path)
{
    if (injectedFailure (Call::removeDirectory, path) || path.isEmpty())
        return false;

    return ::rmdir (path.toRawUTF8()) == 0;
}

void sleep (int milliseconds)
{
    // A sleep hook replaces the real wait entirely.
    if (const auto hooks = currentHooks(); hooks != nullptr && hooks->sleep)
    {
        hooks->sleep (milliseconds);
        return;
    }

    // Zero or a negative value yields the thread instead of sleeping.
    if (milliseconds <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
}

bool readFile (const juce::String& path, juce::MemoryBlock& bytes, std::size_t maxBytes)
{
    if (injectedFailure (Call::openForRead, path) || path.isEmpty())
        return false;

    // Non-blocking so that a pipe or device dressed up as a file cannot hold
    // the calling thread; only regular files are read.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct Closer { int fd; ~Closer() { ::close (fd); } } closer { fd };

    struct stat info {};

    // Size is checked before any read, so an oversized file is refused without reading it.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0
        || static_cast<std::uint64_t> (info.st_size) > maxBytes)
        return false;

    // A second hook point, so a test can fail the read after a successful open.
    if (injectedFailure (Call::read, path))
        return false;

    juce::MemoryBlock result;
    std::size_t total = 0;
    char chunk[16384];

    for (;;)
    {
        const auto got = ::read (fd, chunk, sizeof (chunk));

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        if (got == 0)
            break;

        // The file may grow while we read it; the limit holds all the same.
        if (total + static_cast<std::size_t> (got) > maxBytes)
            return false;

        result.append (chunk, static_cast<std::size_t> (got));
        total += static_cast<std::size_t> (got);
    }

    // bytes keeps its old contents on every failure.
    bytes = std::move (result);
    return true;
}

//==============================================================================
WriteHandle::~WriteHandle()
{
    close();
}

WriteHandle::OpenResult WriteHandle::open (const juce::String& filePath, Mode mode)
{
    close();
    path = filePath;

    if (injectedFailure (Call::openForWrite, path) || path.isEmpty())
        return OpenResult::failed;

    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

    if (mode == Mode::createNew)
    {
        // With O_EXCL the open fails with EEXIST if anything is at the path, and that is reported
        // as alreadyExists. O_NOFOLLOW refuses a symbolic link as the last component.
        flags |= O_EXCL | O_NOFOLLOW;
    }
    else
    {
        struct stat info {};

        // Existing contents are not cut here; callers such as copyAcross call truncate themselves.
        if (statPath (path, info) && (S_ISDIR (info.st_mode) || isReadOnlyMode (info)))
            return OpenResult::failed;
    }

    const int newFd = ::open (path.toRawUTF8(), flags, 0666);

    if (newFd < 0)
        return (mode == Mode::createNew && errno == EEXIST) ? OpenResult::alreadyExists
                                                           : OpenResult::failed;

    struct stat info {};

    // Only regular files are accepted; a device or pipe that opened is closed again.
    if (::fstat (newFd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (newFd);
        return OpenResult::failed;
    }

    // Regular files ignore O_NONBLOCK; clear it all the same so writes behave plainly.
    ::fcntl (newFd, F_SETFL, ::fcntl (newFd, F_GETFL) & ~O_NONBLOCK);
    fd = newFd;
    return OpenResult::opened;
}

bool WriteHandle::write (const void* data, std::size_t numBytes)
{
    if (fd < 0 || injectedFailure (Call::write, path))
        return false;

    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        // At most 16 KiB per call, looping over short writes: 40000 bytes go as 16384, 16384 and
        // 7232 when each write is full.
        const auto piece = std::min<std::size_t> (numBytes, 16384);
        const auto written = ::write (fd, bytes, piece);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += written;
        numBytes -= static_cast<std::size_t> (written);
    }

    return true;
}

bool WriteHandle::truncate (std::int64_t length)
{
    if (fd < 0 || injectedFailure (Call::truncate, path))
        return false;

    // Seeks to the new length, so after truncate(0) the next write starts at offset 0.
    return ::ftruncate (fd, static_cast<off_t> (length)) == 0 && ::lseek (fd, static_cast<off_t> (length), SEEK_SET) >= 0;
}

bool WriteHandle::flush()
{
    if (fd < 0 || injectedFailure (Call::flush, path))
        return false;

    return ::fsync (fd) == 0;
}

bool WriteHandle::close()
{
    if (fd < 0)
        return true;

    // fd becomes -1 even when close fails, so the destructor never closes it twice.
    const bool ok = ::close (fd) == 0;
    fd = -1;
    return ok;
}

//==============================================================================
juce::String getEnvironmentVariable (const juce::String& name)
{
    // An unset variable and an empty one both give an empty string.
    if (const char* value = std::getenv (name.toRawUTF8()))
        return juce::String::fromUTF8 (value);

    return {};
}

juce::File applicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

//==============================================================================
ScopedHooks::ScopedHooks (Hooks hooks)
{
    const std::lock_guard<std::mutex> lock (hooksLock);
    // Replaces any set already installed. Destroying any ScopedHooks clears all hooks; an outer
    // set is not restored.
    installedHooks = std::make_shared<const Hooks> (std::move (hooks));
}

ScopedHooks::~ScopedHooks()
{
    const std::lock_guard<std::mutex> lock (hooksLock);
    installedHooks.reset();
}
} // namespace tlwk::platform
