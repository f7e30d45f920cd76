#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "QuorvaneTypefaces.h"

#include <memory>

// One JUCE GUI runtime (message manager, desktop, fonts) for the whole test
// process, created on the main thread before the first test, with the
// plug-in's compiled-in faces handed to the widgets as the editor does.
namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        tlwk::ui::setEmbeddedTypefaces (quorvaneTypefaces());
    }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
}
