// Preset files: the current format (XML, ".tlwkqp") read and written, the
// older format (".tlwkp") read, the presets folder and its listing.
#include "QuorvaneProcessor.h"
#include "LegacyPreset.h"
#include "ParamsTrees.h"
#include "SafeTextFile.h"
#include "StateFormat.h"
#include "platform/Platform.h"

#include <algorithm>
#include <map>

namespace
{
// A real preset is a few hundred bytes. Anything far larger is not one, and
// reading it whole would only give a hostile file room to work with.
constexpr std::size_t maxPresetFileBytes = std::size_t (1) << 20;

const juce::String presetExtension (".tlwkqp");
const juce::String olderPresetExtension (".tlwkp");

bool isLockedId (const juce::String& id)
{
    return id == "Oversampling" || id == "AutoGainComp";
}
} // namespace

bool QuorvaneProcessor::presetMayApply (const juce::String& id) const
{
    return isLockedForPresets != nullptr && isLockedForPresets (id);
}

bool QuorvaneProcessor::loadPresetFile (const juce::File& file)
{
    return loadPresetFile (file, LegacyPresetSecrets::ofThisBuild());
}

bool QuorvaneProcessor::loadPresetFile (const juce::File& file, const LegacyPresetSecrets& secrets)
{
    // One bounded read serves both formats. The text is parsed from memory:
    // the framework's reader, given the file, would follow a document type
    // declaration to other files and expand entities without limit.
    juce::String text;

    if (! readTextFileWithRetry (file, text, maxPresetFileBytes))
        return false;

    if (const auto xml = StateFormat::parseBoundedXml (text))
        return applyCurrentPreset (*xml, file);

    // Text that yields no XML element may be a preset of the older format.
    return applyOlderPreset (decryptPresetText (text, secrets), file);
}

bool QuorvaneProcessor::applyCurrentPreset (const juce::XmlElement& xml, const juce::File& file)
{
    const auto tree = juce::ValueTree::fromXml (xml);

    if (tree.getType().toString() != "QuorvanePreset")
        return false;

    auto params = tree.getChildWithName ("Params").createCopy();

    for (int i = params.getNumProperties(); --i >= 0;)
    {
        const auto id = params.getPropertyName (i).toString();

        if (isLockedId (id) && ! presetMayApply (id))
            params.removeProperty (id, nullptr);
    }

    applyParamsTree (params);
    setPresetNameInState (presetNameFromPath (file.getFullPathName()));
    return true;
}

bool QuorvaneProcessor::applyOlderPreset (const juce::String& plainText, const juce::File& file)
{
    // The opened text is held to the same limits as a current preset.
    const auto xml = StateFormat::parseBoundedXml (plainText);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PRESET"))
        return false;

    juce::ValueTree params ("Params");

    for (auto* element : xml->getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("PARAM"))
            continue;

        const auto id = element->getStringAttribute ("id");

        if (id.isEmpty() || id == "Bypass")
            continue;

        if (isLockedId (id) && ! presetMayApply (id))
            continue;

        if (apvts.getParameter (id) == nullptr)
            continue;

        // Through the bounded number reader, as every other number from a file:
        // the framework's attribute conversion overflows on a long exponent.
        params.setProperty (id, StateFormat::parseNumberText (element->getStringAttribute ("value")), nullptr);
    }

    if (xml->hasAttribute ("Compensation"))
        params.setProperty ("Link", xml->getStringAttribute ("Compensation") == "True" ? 1.0 : 0.0, nullptr);

    applyParamsTree (params);
    setPresetNameInState (presetNameFromPath (file.getFullPathName()));
    return true;
}

juce::File QuorvaneProcessor::presetSaveTarget (const juce::File& chosen)
{
    return chosen.withFileExtension (presetExtension);
}

bool QuorvaneProcessor::savePresetFile (const juce::File& file, PresetOverwrite overwrite)
{
    const auto target = presetSaveTarget (file);

    // The extension rule can turn the chosen name into another file's name
    // ("My.Preset" -> "My.tlwkqp"). Whoever chose the file agreed to replace
    // that file, not a different one.
    if (target != file && target.exists() && overwrite != PresetOverwrite::confirmed)
        return false;

    juce::ValueTree preset ("QuorvanePreset");
    preset.setProperty ("version", 2, nullptr);
    preset.appendChild (captureParamsTree(), nullptr);

    const auto xml = preset.createXml();

    if (xml == nullptr || ! writeTextFileAtomically (target, xml->toString()))
        return false;

    setPresetNameInState (presetNameFromPath (target.getFullPathName()));
    return true;
}

juce::File QuorvaneProcessor::getPresetFolder()
{
    // The test folder is only taken when it is an absolute path, and only the
    // presets folder itself is created in it.
    const auto testFolder = tlwk::platform::getEnvironmentVariable ("TLWK_TEST_DATA_DIR");

    if (testFolder.startsWithChar ('/'))
    {
        const auto folder = juce::File (testFolder).getChildFile ("Quorvane Presets");
        tlwk::platform::createFolder (folder.getFullPathName());
        return folder;
    }

    const auto folder = tlwk::platform::documentsFolder().getChildFile ("Quorvane Presets");
    folder.createDirectory();
    return folder;
}

juce::Array<juce::File> QuorvaneProcessor::getPresetFiles()
{
    juce::Array<juce::File> files;

    // Hidden files count too; names are matched ignoring case, as the folder's
    // files are on the system the presets come from.
    for (const auto& entry : juce::RangedDirectoryIterator (getPresetFolder(), false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();

        if (name.endsWithIgnoreCase (presetExtension) || name.endsWithIgnoreCase (olderPresetExtension))
            files.add (entry.getFile());
    }

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        const auto order = a.getFullPathName().toUpperCase().compare (b.getFullPathName().toUpperCase());
        return order != 0 ? order < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    return files;
}
