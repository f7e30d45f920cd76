#include "QuorvaneProcessor.h"
#include "StateFormat.h"

#include <cmath>
#include <cstring>
#include <limits>

// The host state chunk. Kept in a file of its own: its format is versioned
// separately from the processor.
namespace
{
    constexpr char magic[4] = { 'Q', 'R', 'V', '2' };

    const juce::Identifier stateType ("QuorvaneState");
    const juce::Identifier versionId ("version");
    const juce::Identifier abSlotId ("abSlot");
    const juce::Identifier roleId ("role");
    const juce::Identifier paramValueId ("value");

    // The parameter-state tree hands every child's "value" to its parameter as
    // a float without further checks: a NaN would become the parameter's
    // value and reach the audio path, and a double beyond float range has no
    // float to become. NaN is dropped (the parameter then takes its
    // default, as for a missing value); huge values are brought to the float
    // limits, which the ranges clamp as usual.
    void makeParamValuesFinite (juce::ValueTree& parameterState)
    {
        for (auto child : parameterState)
        {
            // The framework connects every child with an "id" to its
            // parameter when a tree is restored, whatever the child's type.
            if (! child.hasProperty (paramValueId))
                continue;

            const juce::var stored = child.getProperty (paramValueId);
            const double value = StateFormat::numberFromVar (stored);

            // Text is handed over as the number it reads as, so that the
            // framework never parses outside text itself.
            if (stored.isString() && ! std::isnan (value))
                child.setProperty (paramValueId, value, nullptr);

            if (std::isnan (value))
                child.removeProperty (paramValueId, nullptr);
            else if (std::abs (value) > (double) std::numeric_limits<float>::max())
                child.setProperty (paramValueId,
                                   std::copysign ((double) std::numeric_limits<float>::max(), value),
                                   nullptr);
        }
    }

    // The restored active slot is A or B whatever the chunk says.
    int slotFromProperty (const juce::var& v)
    {
        const double value = StateFormat::numberFromVar (v);
        return (std::isfinite (value) && value >= 1.0) ? 1 : 0;
    }

    void setParameterPlain (juce::AudioProcessorValueTreeState& apvts, const char* id, float plain)
    {
        if (auto* p = apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
}

void QuorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root (stateType);
    root.setProperty (versionId, 2, nullptr);
    root.setProperty (abSlotId, abSlot, nullptr);

    root.appendChild (apvts.copyState(), nullptr);

    if (otherSlot.isValid())
    {
        auto copy = otherSlot.createCopy();
        copy.setProperty (roleId, "other", nullptr);
        root.appendChild (copy, nullptr);
    }

    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    out.write (magic, sizeof magic);
    root.writeToStream (out);
    out.flush();
}

void QuorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const size_t size = (data != nullptr && sizeInBytes > 0) ? (size_t) sizeInBytes : 0;

    if (size < sizeof magic || std::memcmp (data, magic, sizeof magic) != 0)
    {
        readLegacyState (data, (int) size);
        return;
    }

    // A host chunk is outside input: the framework's reader trusts every
    // count and depth in it, so the whole tree is checked first and a chunk
    // that fails changes nothing at all.
    const auto* body = static_cast<const char*> (data) + sizeof magic;
    const size_t bodySize = size - sizeof magic;

    if (! StateFormat::isValidBinaryValueTree (body, bodySize))
        return;

    juce::MemoryInputStream in (body, bodySize, false);
    const auto tree = juce::ValueTree::readFromStream (in);

    if (! tree.isValid() || in.getPosition() != (juce::int64) bodySize)
        return;

    const auto parameterState = tree.getChildWithName (apvts.state.getType());

    if (parameterState.isValid())
    {
        // A copy of its own, detached from the chunk's root.
        auto copy = parameterState.createCopy();
        makeParamValuesFinite (copy);
        apvts.replaceState (copy); // also clears the undo history
    }

    abSlot = slotFromProperty (tree.getProperty (abSlotId, 0));

    for (const auto& child : tree)
    {
        if (child.getProperty (roleId).toString() == "other")
        {
            auto copy = child.createCopy();
            copy.removeProperty (roleId, nullptr);
            otherSlot = copy;
        }
    }
}

bool QuorvaneProcessor::readLegacyState (const void* data, int sizeInBytes)
{
    const auto chunk = StateFormat::parseLegacyChunk (data, sizeInBytes > 0 ? (size_t) sizeInBytes : 0);
    const int active = chunk.activeSlot();

    const auto& inactiveParams = active == 1 ? chunk.paramsA : chunk.paramsB;
    const auto& activeParams = active == 1 ? chunk.paramsB : chunk.paramsA;

    applyLegacyParamXml (inactiveParams);
    otherSlot = captureParamsTree();

    if (! applyLegacyParamXml (activeParams))
        otherSlot = juce::ValueTree();

    abSlot = active;

    setParameterPlain (apvts, "Bypass", chunk.bypass ? 1.0f : 0.0f);

    const auto& activeName = active == 1 ? chunk.nameB : chunk.nameA;
    if (activeName.isNotEmpty())
        setPresetNameInState (activeName);

    setParameterPlain (apvts, "Oversampling",
                       (float) StateFormat::legacyOversamplingIndex (chunk.oversamplingXml));

    return true;
}

bool QuorvaneProcessor::applyLegacyParamXml (const juce::String& xmlText)
{
    auto root = StateFormat::parseBoundedXml (xmlText);
    if (root == nullptr)
        return false;

    for (auto* element : root->getChildIterator())
    {
        if (element->getTagName() != "PARAM")
            continue;

        auto* parameter = apvts.getParameter (element->getStringAttribute ("id"));
        if (parameter == nullptr)
            continue;

        double value = StateFormat::parseNumberText (element->getStringAttribute ("value"));

        // Same guard as for parameter trees: no NaN may become a value, and
        // the narrowing to float needs a value float can hold.
        if (std::isnan (value))
            value = 0.0;
        value = juce::jlimit ((double) std::numeric_limits<float>::lowest(),
                              (double) std::numeric_limits<float>::max(), value);

        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    }

    return true;
}
