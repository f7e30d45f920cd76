#pragma once
#include <juce_core/juce_core.h>
#include <cstdint>
#include <functional>

// The small OS layer under the safe text files, the settings store and the
// preset folder. It answers the way the Windows calls the rest of the core was
// designed around (file attributes, replacing moves, flushes, sleeps, shell
// folders), implemented with POSIX calls. Every call can be made to fail and
// every pause can be counted from a test through Hooks, without waiting.
namespace tlwk::platform
{
// File attribute bits as the rest of the core tests them.
constexpr std::uint32_t invalidFileAttributes  = 0xffffffffu; // missing path: every bit set
constexpr std::uint32_t fileAttributeReadOnly  = 0x01;
constexpr std::uint32_t fileAttributeDirectory = 0x10;
constexpr std::uint32_t fileAttributeNormal    = 0x80;

// Attributes of a path (symbolic links followed). A file whose mode grants
// nobody write access reports fileAttributeReadOnly, even to root, because a
// read-only file must refuse to be replaced or rewritten whoever runs us.
std::uint32_t getFileAttributes (const juce::String& path);

// Replaces target with source in one step (rename(2)); across file systems
// the bytes are copied and flushed, then the source is deleted. Fails, leaving
// both untouched, when the target is read-only or a folder.
bool moveFileReplacing (const juce::String& source, const juce::String& target);

bool deleteFile (const juce::String& path);
bool createFolder (const juce::String& path);   // this folder only, not its parents
bool removeDirectory (const juce::String& path);

// Pauses the calling thread; 0 yields.
void sleep (int milliseconds);

// Reads a whole regular file. Devices, pipes and folders are refused without
// blocking; a file longer than maxBytes is refused without reading it all.
bool readFile (const juce::String& path, juce::MemoryBlock& bytes, std::size_t maxBytes);

// A file opened for writing; closes itself.
class WriteHandle
{
public:
    enum class Mode
    {
        openOrCreate,   // the file itself (a link is followed), created when missing
        createNew       // a fresh file only: fails when anything exists at the path, links included
    };

    enum class OpenResult { opened, alreadyExists, failed };

    WriteHandle() = default;
    ~WriteHandle();
    WriteHandle (const WriteHandle&) = delete;
    WriteHandle& operator= (const WriteHandle&) = delete;

    OpenResult open (const juce::String& path, Mode mode);
    bool write (const void* data, std::size_t numBytes);   // all bytes or failure
    bool truncate (std::int64_t length);                    // cuts the file at length (SetEndOfFile)
    bool flush();                                           // forces the bytes to disk (FlushFileBuffers)
    bool close();

private:
    int fd = -1;
    juce::String path;
};

// Environment and shell folders.
juce::String getEnvironmentVariable (const juce::String& name);  // empty when unset
juce::File applicationDataFolder();  // per-user application data (CSIDL_APPDATA); ~/.config here
juce::File documentsFolder();        // the user's documents (CSIDL_PERSONAL)

//==============================================================================
// Test seams.
enum class Call
{
    getAttributes, openForRead, read, openForWrite, write, truncate, flush, move, deleteFile, removeDirectory,
    createFolder
};

struct Hooks
{
    // Replaces the real pause when set.
    std::function<void (int milliseconds)> sleep;
    // Asked before each call with the path concerned (the target for a move);
    // returning true makes the call fail as if the system had refused it.
    std::function<bool (Call, const juce::String& path)> fail;
};

// Installs hooks for every thread for the lifetime of the object.
class ScopedHooks
{
public:
    explicit ScopedHooks (Hooks);
    ~ScopedHooks();
    ScopedHooks (const ScopedHooks&) = delete;
    ScopedHooks& operator= (const ScopedHooks&) = delete;
};
} // namespace tlwk::platform
