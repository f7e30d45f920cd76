#pragma once
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>
#include <fstream>
#include <string>

namespace testsupport
{
// A fresh folder under the system temp folder, removed with everything in it.
class TempFolder
{
public:
    // Created atomically: tests run as parallel processes, and a name that
    // is merely free when looked at can be taken by another one a moment later.
    TempFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("quorvane-test-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder");

        folder = juce::File (pattern);
    }

    ~TempFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    // Every entry directly inside, hidden ones included.
    juce::StringArray entries() const
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }

private:
    juce::File folder;
};

// Points HOME (and so the per-user folders) at a temp folder for a test.
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& home)
    {
        if (const char* old = std::getenv ("HOME"))
        {
            hadOld = true;
            oldHome = old;
        }

        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (hadOld)
            ::setenv ("HOME", oldHome.c_str(), 1);
        else
            ::unsetenv ("HOME");
    }

private:
    bool hadOld = false;
    std::string oldHome;
};

inline juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return bytes;
}

inline std::string fileString (const juce::File& f)
{
    const auto bytes = fileBytes (f);
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

// Writes exactly these bytes; an empty string leaves an empty file.
inline void writeBytes (const juce::File& f, const std::string& bytes)
{
    std::ofstream out (f.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
}

// The bytes of a UTF-16 text file: its byte-order mark, then each unit as
// given (malformed text too) in that byte order.
inline std::string utf16FileBytes (const std::u16string& units, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (auto unit : units)
    {
        const char high = (char) (unit >> 8), low = (char) (unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}
} // namespace testsupport
