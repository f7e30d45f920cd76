/*
 * Turns the parameters into a flat tree of plain values and back, and uses it for an A/B pair: the
 * live parameters are one slot and otherSlot holds the other. captureParamsTree and
 * applyParamsTree do the work behind every swap and copy, and the preset name is stored as a
 * property on the parameter state's own tree.
 */
#include "ParamsTrees.h"
#include "QuorvaneProcessor.h"
#include "StateFormat.h"

#include <cmath>
#include <limits>

juce::String presetNameFromPath (const juce::String& fullPath)
{
    // Index of the last separator of either kind, or -1 without one; b is -1 without a dot.
    // Examples: "Presets/Warm.tlwkqp" gives "Warm"; ".tlwkqp" gives a + 1 == b == 0, so the whole
    // name is kept; "a.b/Warm" has its dot before the separator, so the result is "Warm".
    const int a = juce::jmax (fullPath.lastIndexOfChar ('\\'), fullPath.lastIndexOfChar ('/'));
    const int b = fullPath.lastIndexOfChar ('.');

    if (a + 1 < b)
        return fullPath.substring (a + 1, b);

    return fullPath.substring (a + 1);
}

namespace
{
    const juce::Identifier paramsType ("Params");
    const juce::Identifier presetNameId ("presetName");
}

juce::ValueTree QuorvaneProcessor::captureParamsTree() const
{
    juce::ValueTree tree (paramsType);

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Bypass is never captured, so swapping A/B slots leaves it as it is.
        if (ranged == nullptr || ranged->paramID == "Bypass")
            continue;

        const auto& range = ranged->getNormalisableRange();
        const float normalised = juce::jlimit (0.0f, 1.0f, ranged->getValue());
        // Stored as the plain, snapped value (e.g. dB for Input Gain), the same form
        // applyParamsTree turns back through the parameter's range.
        const float plain = range.snapToLegalValue (range.convertFrom0to1 (normalised));
        tree.setProperty (ranged->paramID, (double) plain, nullptr);
    }

    return tree;
}

void QuorvaneProcessor::applyParamsTree (const juce::ValueTree& params)
{
    for (int i = 0; i < params.getNumProperties(); ++i)
    {
        const auto name = params.getPropertyName (i);
        auto* parameter = apvts.getParameter (name.toString());
        if (parameter == nullptr)
            continue;

        parameter->beginChangeGesture();

        double value = StateFormat::numberFromVar (params.getProperty (name));

        // Files are outside input: a NaN would pass every range limit and
        // reach the audio path, so it counts as a value that is no number.
        // Huge values are brought into float range before narrowing; the
        // parameter's range clamps them to its ends either way.
        if (std::isnan (value))
            value = 0.0;
        value = juce::jlimit ((double) std::numeric_limits<float>::lowest(),
                              (double) std::numeric_limits<float>::max(), value);

        const auto& range = parameter->getNormalisableRange();
        const float snapped = range.snapToLegalValue ((float) value);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (snapped));

        parameter->endChangeGesture();
    }
}

void QuorvaneProcessor::setAbSlot (int slot)
{
    // Returns when the requested slot is already the active one: abSlot 0 with slot 0 gives false
    // == false. On the first real switch otherSlot is invalid, so the parameters stay as they are
    // and only a capture of them goes into the other slot.
    if ((slot != 0) == (abSlot == 1))
        return;

    auto captured = captureParamsTree();

    if (otherSlot.isValid())
        applyParamsTree (otherSlot);

    otherSlot = captured;
    abSlot = slot != 0 ? 1 : 0;
}

void QuorvaneProcessor::copyToOtherSlot()
{
    otherSlot = captureParamsTree();
}

void QuorvaneProcessor::setPresetNameInState (const juce::String& name)
{
    if (! apvts.state.isValid())
        return;

    apvts.state.setProperty (presetNameId, name, nullptr);
}

juce::String QuorvaneProcessor::getCurrentPresetName() const
{
    if (! apvts.state.hasProperty (presetNameId))
        return "Default";

    return apvts.state.getProperty (presetNameId).toString();
}
