/*
 * Loads the bundle's shared library and queries its VST3 factory through the SDK interfaces, then
 * formats the factory's vendor and one text block per class. For each class it uses the extended
 * class info from IPluginFactory2 when the factory offers that interface, and falls back to the
 * basic class info when it does not. All output is built in one string and handed back only on
 * success. Each failure path sets error and leaves text untouched.
 */
#include "FactoryInfo.h"
#include <cstring>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wconversion", "-Wsign-conversion", "-Wextra-semi", "-Wpedantic")
#include <pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
    // Copies a fixed-size char field up to the first null or maxLength bytes, whichever comes
    // first, so a field filled to its very end without a terminator is still read within bounds.
    juce::String fromChars (const char* text, size_t maxLength)
    {
        return juce::String (juce::CharPointer_UTF8 (text), strnlen (text, maxLength));
    }

    // Renders the 16-byte class id as 32 upper-case hex digits with no separators, byte by byte in
    // memory order.
    juce::String cidToText (const Steinberg::TUID cid)
    {
        return juce::String::toHexString (cid, 16, 0).toUpperCase();
    }
}

bool describeFactory (const juce::File& bundle, juce::String& text, juce::String& error)
{
    // Contents/<machine>-linux/<name>.so; take whichever architecture folder
    // the bundle carries.
    juce::File binary;
    // Every matching architecture folder is checked and the last one holding the .so wins; if none
    // holds it, binary stays an empty file and the open below fails with its error.
    for (const auto& entry : juce::RangedDirectoryIterator (bundle.getChildFile ("Contents"), false, "*-linux",
                                                            juce::File::findDirectories))
    {
        const auto candidate = entry.getFile().getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        if (candidate.existsAsFile())
            binary = candidate;
    }

    juce::DynamicLibrary library;
    if (! library.open (binary.getFullPathName()))
    {
        error = "cannot open " + binary.getFullPathName();
        return false;
    }

    using GetFactory = Steinberg::IPluginFactory* (*)();
    // GetPluginFactory is the entry point a VST3 module exports; a null symbol means the library
    // is not such a module.
    auto getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory"));
    if (getFactory == nullptr)
    {
        error = "the module exports no GetPluginFactory";
        return false;
    }

    auto* factory = getFactory();
    if (factory == nullptr)
    {
        error = "GetPluginFactory returned nothing";
        return false;
    }

    juce::String out;
    Steinberg::PFactoryInfo info;
    if (factory->getFactoryInfo (&info) == Steinberg::kResultOk)
        out << "vendor: " << fromChars (info.vendor, sizeof (info.vendor)) << "\n";

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // queryInterface leaves factory2 null when the factory lacks the interface; when it succeeds
    // it adds a reference, which the release at the end balances.
    factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

    const auto count = factory->countClasses();
    out << "classes: " << count << "\n";
    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        if (factory2 != nullptr)
        {
            Steinberg::PClassInfo2 ci;
            if (factory2->getClassInfo2 (i, &ci) == Steinberg::kResultOk)
            {
                out << "class " << i << ": \"" << fromChars (ci.category, sizeof (ci.category)) << "\""
                    << " name \"" << fromChars (ci.name, sizeof (ci.name)) << "\"\n"
                    << "  sub-categories: " << fromChars (ci.subCategories, sizeof (ci.subCategories)) << "\n"
                    << "  vendor: " << fromChars (ci.vendor, sizeof (ci.vendor)) << "\n"
                    << "  version: " << fromChars (ci.version, sizeof (ci.version)) << "\n"
                    << "  sdk version: " << fromChars (ci.sdkVersion, sizeof (ci.sdkVersion)) << "\n"
                    << "  cardinality: " << (ci.cardinality == Steinberg::PClassInfo::kManyInstances ? juce::String ("many instances")
                                                                                                      : juce::String (ci.cardinality)) << "\n"
                    << "  class id: " << cidToText (ci.cid) << "\n";
                // continue skips the basic-info fallback only when the extended query succeeded; a
                // failing getClassInfo2 still gets the shorter entry below.
                continue;
            }
        }

        Steinberg::PClassInfo ci;
        if (factory->getClassInfo (i, &ci) == Steinberg::kResultOk)
            out << "class " << i << ": \"" << fromChars (ci.category, sizeof (ci.category)) << "\""
                << " name \"" << fromChars (ci.name, sizeof (ci.name)) << "\"\n"
                << "  class id: " << cidToText (ci.cid) << "\n";
    }

    if (factory2 != nullptr)
        factory2->release();
    // Balances the references taken above before the text is handed back.
    factory->release();

    text = out;
    return true;
}
