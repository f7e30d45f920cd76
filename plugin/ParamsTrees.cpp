#include "ParamsTrees.h"

juce::String presetNameFromPath (const juce::String& fullPath)
{
    const int a = juce::jmax (fullPath.lastIndexOfChar ('\\'), fullPath.lastIndexOfChar ('/'));
    const int b = fullPath.lastIndexOfChar ('.');

    if (a + 1 < b)
        return fullPath.substring (a + 1, b);

    return fullPath.substring (a + 1);
}
