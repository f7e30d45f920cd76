#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlwk::ui
{

/** The framework's alert box, for use as a child inside a window: a question
    with its message and buttons. Unlike the framework's own, it takes the
    keys on appearing only while that window has the window system's focus.
    Asked from a later callback, it leaves the focus with the application the
    user went to meanwhile; once the user is back, the window's key presses
    reach it as the modal component. */
class Question : public juce::AlertWindow
{
public:
    using juce::AlertWindow::AlertWindow;

    void visibilityChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Question)
};

} // namespace tlwk::ui
