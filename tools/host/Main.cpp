#include <juce_audio_processors/juce_audio_processors.h>
#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI init;
    if (argc < 3) { std::cerr << "usage: QuorvaneHost inspect <bundle>\n"; return 2; }
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::String (argv[2]));
    for (auto* d : found)
        std::cout << d->name << " " << d->manufacturerName << " " << d->version << " " << d->category << "\n";
    return found.isEmpty() ? 1 : 0;
}
