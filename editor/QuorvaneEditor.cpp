#include "QuorvaneEditor.h"

#include "DesktopOpener.h"
#include "ParamsTrees.h"

#include <cmath>

namespace
{
    constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting;
    constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    const juce::String unreadableMessage { "This preset couldn't be read" };

    float roundHalfAwayFromZero (float x) { return x < 0.0f ? -std::floor (-x + 0.5f) : std::floor (x + 0.5f); }
}

//==============================================================================
QuorvaneEditor::DisplayQuery& QuorvaneEditor::displayQuery()
{
    static DisplayQuery query;
    return query;
}

std::optional<juce::Rectangle<int>> QuorvaneEditor::queryDisplayUnderMouse()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return std::nullopt;
    if (const auto* d = displays.getDisplayForPoint (juce::Desktop::getMousePosition()))
        return d->userArea;
    return std::nullopt;
}

//==============================================================================
QuorvaneEditor::QuorvaneEditor (QuorvaneProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      body (*this),
      settingsSheet (settings),
      clipPanel (p.apvts)
{
    toast.setInterceptsMouseClicks (false, false);
    toast.setAlwaysOnTop (true);

    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (body);
    body.addChildComponent (settingsSheet);
    body.addChildComponent (toast);
    body.addChildComponent (clipPanel);

    clipPanel.onClose = [this]
    {
        body.clipLed.arrowOpen = false;
        body.clipLed.repaint();
    };
    body.bypassButton.onClick = [this] { toggleParameter ("Bypass"); };
    body.linkButton.onClick = [this] { toggleParameter ("Link"); };
    body.settingsButton.onClick = [this] { settingsButtonClicked(); };
    body.gainMatchLed.onClick = [this] { toggleParameter ("AutoGainComp"); };
    body.clipLed.onClick = [this] { clipLedClicked(); };
    body.presetField.onClick = [this] { showPresets(); };
    body.presetField.onPrev = [this] { stepPreset (-1); };
    body.presetField.onNext = [this] { stepPreset (+1); };

    if ((processorRef.abSlot == 1) != body.abSwitch.isB)
    {
        body.abSwitch.isB = processorRef.abSlot == 1;
        body.abSwitch.repaint();
    }
    body.abSwitch.onChange = [this] (bool toB) { switchAbSlot (toB); };
    body.copyButton.onClick = [this] { copyAbSlot(); };
    body.undoButton.onClick = [this]
    {
        flushState();
        processorRef.undoManager.undo();
    };
    body.redoButton.onClick = [this]
    {
        flushState();
        processorRef.undoManager.redo();
    };
    body.inputMeterView.onReset = [this] { body.inputReadout.repaint(); };
    body.inputReadout.onReset = [this] { body.inputMeterView.repaint(); };
    body.outputMeterView.onReset = [this] { body.outputReadout.repaint(); };
    body.outputReadout.onReset = [this] { body.outputMeterView.repaint(); };

    gainLinkOffset = rawValue ("InputGain") + rawValue ("OutputGain");
    body.inputGainKnob.onChange = [this] { applyGainLink (true); };
    body.outputGainKnob.onChange = [this] { applyGainLink (false); };

    processorRef.isLockedForPresets = [this] (const juce::String& id)
    {
        return settings.properties.getBoolValue ("lock." + id, false);
    };

    launchChooser = [this] (const juce::String& title, const juce::File& initial, int flags,
                            std::function<void (const juce::File&)> onResult)
    {
        presetChooser = makePresetChooser (title, initial);
        presetChooser->launchAsync (flags, [onResult] (const juce::FileChooser& fc) { onResult (fc.getResult()); });
    };
    askToReplace = [safe = juce::Component::SafePointer<QuorvaneEditor> (this)] (const juce::File& target,
                                                                                 std::function<void (bool)> answer)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace preset?",
                                            "\"" + target.getFileName() + "\" already exists. Replace it?",
                                            "Replace", "Cancel", nullptr,
                                            juce::ModalCallbackFunction::create ([safe, answer] (int result)
                                            {
                                                if (safe != nullptr)
                                                    answer (result != 0);
                                            }));
    };
    openExternally = [] (const juce::String& target) { return tlwk::platform::openWithDesktop (target); };

    buildSettings();
    setTooltipsEnabled (settings.properties.getBoolValue ("tooltips", true));

    scale = (float) settings.properties.getDoubleValue ("uiScale", 1.0);
    const auto query = displayQuery() ? displayQuery() : DisplayQuery (&QuorvaneEditor::queryDisplayUnderMouse);
    if (const auto area = query())
    {
        const float fit = juce::jmin (((float) area->getHeight() - 80.0f) / 560.0f,
                                      (float) area->getWidth() * 0.95f / 712.0f);
        if (scale > fit)
            scale = juce::jmax (fit, 0.6f);
        maxScale = fit < 1.0f ? 1.0f : juce::jmin (2.0f, fit);
    }
    const float startScale = scale;

    constrainer.setFixedAspectRatio (712.0 / 560.0);
    constrainer.setSizeLimits (498, 392, juce::jmax (498, juce::roundToInt (712.0f * maxScale)),
                               juce::jmax (392, juce::roundToInt (560.0f * maxScale)));
    setConstrainer (&constrainer);
    setResizable (true, true);

    setScale (startScale);
    refreshFromProcessor();
    startTimer (33);
}

QuorvaneEditor::~QuorvaneEditor()
{
    stopTimer();
    saveScaleWhenSettled (true);
    processorRef.isLockedForPresets = nullptr;
    setLookAndFeel (nullptr);
    // The browser may be a child of the body: take it out before either goes.
    presetBrowser.closePanel();
}

float QuorvaneEditor::rawValue (const juce::String& id) const
{
    // Read from the parameter itself: a widget's change handler runs inside
    // the parameter's listener calls, before the state tree's own copy of the
    // value (getRawParameterValue) has been updated.
    auto* p = processorRef.apvts.getParameter (id);
    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
        return f->get();
    if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (p))
        return (float) c->getIndex();
    if (auto* b = dynamic_cast<juce::AudioParameterBool*> (p))
        return b->get() ? 1.0f : 0.0f;
    if (p != nullptr)
        return p->convertFrom0to1 (p->getValue());
    return 0.0f;
}

//==============================================================================
void QuorvaneEditor::paint (juce::Graphics& g)
{
    g.excludeClipRegion (body.getBoundsInParent());
    tlwk::ui::fillBackground (g, getLocalBounds().toFloat());
}

void QuorvaneEditor::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    scale = juce::jmin (h / 560.0f, w / 712.0f) * 0.99999f;

    body.setBounds (0, 0, logicalWidth, logicalHeight);
    const float tx = juce::jmax (0.0f, std::floor ((w - 712.0f * scale) / 2.0f));
    const float ty = juce::jmax (0.0f, std::floor ((h - 560.0f * scale) / 2.0f));
    body.setTransform (juce::AffineTransform::scale (scale).translated (tx, ty));

    lookAndFeel.lookAndFeelScale = juce::jmax (1.0f, 1.0f / juce::jmax (scale, 0.2f));

    settingsSheet.setBounds (0, 0, logicalWidth, logicalHeight);
    const int b = juce::jmin (body.getHeight(), 110);
    toast.setBounds (0, body.getHeight() - b, body.getWidth(), juce::jmin (b, 36));

    scaleDirty = true;
    lastResizeMs = juce::Time::getMillisecondCounter();
}

void QuorvaneEditor::setScale (float x)
{
    const float s = x < 0.7f ? 0.7f : juce::jmin (maxScale, x);
    scale = s;
    setSize (juce::roundToInt (712.0f * s), juce::roundToInt (560.0f * s));
}

void QuorvaneEditor::saveScaleWhenSettled (bool force)
{
    if (! scaleDirty)
        return;
    if (! force && juce::Time::getMillisecondCounter() - lastResizeMs < 401)
        return;
    scaleDirty = false;
    settings.setValue ("uiScale", (double) scale);
}

void QuorvaneEditor::setTooltipsEnabled (bool on)
{
    settings.setValue ("tooltips", on);
    if (on)
    {
        if (tooltipWindow == nullptr)
        {
            tooltipWindow = std::make_unique<juce::TooltipWindow> (&body, 650);
            // The look-and-feel draws a rounded, translucent box: the corners
            // must show the body behind them.
            tooltipWindow->setOpaque (false);
        }
    }
    else
    {
        tooltipWindow.reset();
    }
}

void QuorvaneEditor::timerCallback()
{
    saveScaleWhenSettled (false);
    body.inputMeterView.updateBallistics();
    body.outputMeterView.updateBallistics();
    body.inputReadout.repaint();
    body.outputReadout.repaint();
    if (++tickCount % 8 == 0)
        refreshFromProcessor();
}

void QuorvaneEditor::refreshFromProcessor()
{
    const bool bypass = rawValue ("Bypass") > 0.5f;
    body.bypassButton.setToggleState (! bypass, juce::dontSendNotification);
    body.linkButton.setToggleState (rawValue ("Link") > 0.5f, juce::dontSendNotification);
    body.gainMatchLed.setToggleState (rawValue ("AutoGainComp") > 0.5f, juce::dontSendNotification);
    body.clipLed.setToggleState (rawValue ("Clip") > 0.5f, juce::dontSendNotification);

    const float alpha = bypass ? 107.0f / 255.0f : 1.0f;
    for (auto* c : body.dimmedWhenBypassed)
        if (c->getAlpha() != alpha)
            c->setAlpha (alpha);

    body.presetField.setPresetName (processorRef.getCurrentPresetName());

    body.undoButton.setEnabled (processorRef.undoManager.canUndo());
    body.redoButton.setEnabled (processorRef.undoManager.canRedo());

    const bool isB = processorRef.abSlot == 1;
    if (body.abSwitch.isB != isB)
    {
        body.abSwitch.isB = isB;
        body.abSwitch.repaint();
    }

    body.resized();
    body.repaint();
}

bool QuorvaneEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (presetBrowser.isVisible())
            presetBrowser.closePanel();
        else if (settingsSheet.isVisible())
            settingsSheet.hideSheet();
        else if (clipPanel.isVisible())
            clipPanel.closePanel();
        else
            return false;
        return true;
    }

    if (! mods.isCtrlDown())
        return false;

    // X11 delivers letters in lower case while Ctrl is held.
    const int upper = (code >= 'a' && code <= 'z') ? code - 'a' + 'A' : code;
    switch (upper)
    {
        case 'B': toggleParameter ("Bypass"); return true;
        case 'G': toggleParameter ("AutoGainComp"); return true;
        case 'K': toggleParameter ("Clip"); return true;
        case 'L': toggleParameter ("Link"); return true;
        case 'H':
            setTooltipsEnabled (! settings.properties.getBoolValue ("tooltips", true));
            settingsSheet.refresh();
            return true;
        case 'Y':
            flushState();
            processorRef.undoManager.redo();
            return true;
        case 'Z':
            flushState();
            if (mods.isShiftDown())
                processorRef.undoManager.redo();
            else
                processorRef.undoManager.undo();
            return true;
        default:
            return false;
    }
}

//==============================================================================
// Actions

void QuorvaneEditor::flushState()
{
    // The state tree takes parameter values (and so the undo history records
    // them) only on its own timer; copying the state flushes them now.
    juce::ignoreUnused (processorRef.apvts.copyState());
}

void QuorvaneEditor::beginUndoStep()
{
    flushState();
    processorRef.undoManager.beginNewTransaction();
}

void QuorvaneEditor::toggleParameter (const juce::String& id)
{
    if (auto* p = processorRef.apvts.getParameter (id))
    {
        const float v = p->getValue();
        beginUndoStep();
        p->beginChangeGesture();
        p->setValueNotifyingHost (v < 0.5f ? 1.0f : 0.0f);
        p->endChangeGesture();
        flushState();
    }
    refreshFromProcessor();
    settingsSheet.refresh();
}

void QuorvaneEditor::setParameterPlain (const juce::String& id, float value)
{
    if (auto* p = processorRef.apvts.getParameter (id))
    {
        const auto& range = p->getNormalisableRange();
        p->beginChangeGesture();
        p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
        p->endChangeGesture();
        flushState();
    }
    refreshFromProcessor();
}

void QuorvaneEditor::switchAbSlot (bool toB)
{
    beginUndoStep();
    processorRef.setAbSlot (toB ? 1 : 0);
    flushState();

    processorRef.audioPath.inputMeter.resetTruePeak();
    processorRef.audioPath.outputMeter.resetTruePeak();
    body.inputMeterView.repaint();
    body.outputMeterView.repaint();
    body.inputReadout.repaint();
    body.outputReadout.repaint();
}

void QuorvaneEditor::copyAbSlot()
{
    processorRef.copyToOtherSlot();
    body.copyButton.flash();
}

bool QuorvaneEditor::userIsMoving (tlwk::ui::Knob& knob) const
{
    if (knob.slider.isMouseButtonDown())
        return true;
    if (juce::Time::getMillisecondCounter() - knob.slider.lastTouchMs < 400)
        return true;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &knob.valueBox || knob.valueBox.isParentOf (focused));
}

void QuorvaneEditor::applyGainLink (bool inputMoved)
{
    if (gainLinkGuard)
        return;

    const float in = rawValue ("InputGain");
    const float out = rawValue ("OutputGain");

    if (rawValue ("Link") <= 0.5f || ! userIsMoving (inputMoved ? body.inputGainKnob : body.outputGainKnob))
    {
        gainLinkOffset = in + out;
        return;
    }

    const float moved = inputMoved ? in : out;
    const float target = juce::jlimit (-42.0f, 42.0f, gainLinkOffset - moved);

    if (auto* other = processorRef.apvts.getParameter (inputMoved ? "OutputGain" : "InputGain"))
    {
        const bool previous = gainLinkGuard;
        gainLinkGuard = true;
        other->beginChangeGesture();
        other->setValueNotifyingHost (other->convertTo0to1 (target));
        other->endChangeGesture();
        (inputMoved ? body.outputGainKnob : body.inputGainKnob).updateValueText();
        gainLinkGuard = previous;
    }

    const float in2 = rawValue ("InputGain");
    const float out2 = rawValue ("OutputGain");
    if ((in2 >= 41.99f && out2 <= -41.99f) || (out2 >= 41.99f && in2 <= -41.99f))
        gainLinkOffset = 0.0f;
}

void QuorvaneEditor::settingsButtonClicked()
{
    if (! settingsSheet.isVisible())
    {
        settingsSheet.refresh();
        if (settingsSheet.aboutPageShown)
            settingsSheet.showAboutPage (false);
        settingsSheet.setVisible (true);
        settingsSheet.toFront (true);
        settingsSheet.grabKeyboardFocus();
    }
    else
    {
        settingsSheet.hideSheet();
    }
}

void QuorvaneEditor::clipLedClicked()
{
    auto& led = body.clipLed;
    if (! led.arrowPressed)
    {
        toggleParameter ("Clip");
        return;
    }
    if (clipPanel.isVisible())
    {
        clipPanel.closePanel();
        return;
    }
    settingsSheet.setVisible (false);
    if (settingsSheet.onClose)
        settingsSheet.onClose();
    presetBrowser.closePanel();
    clipPanel.setBounds (0, 0, logicalWidth, logicalHeight);
    clipPanel.showAt (led.getBounds());
    led.arrowOpen = true;
    led.repaint();
}

//==============================================================================
// Settings rows

void QuorvaneEditor::buildSettings()
{
    settingsSheet.addStepper ("Size", {},
        [this] { return juce::String (juce::roundToInt (scale * 100.0f)) + "%"; },
        [this] (int d) { setScale (roundHalfAwayFromZero ((scale + 0.1f * (float) d) * 10.0f) / 10.0f); },
        "Interface size. You can also drag the bottom-right corner.");

    settingsSheet.addSegmented ("Oversampling", "Oversampling", { "Off", "2x", "4x", "8x", "16x" },
        [this] { return (int) rawValue ("Oversampling"); },
        [this] (int i) { setParameterPlain ("Oversampling", (float) i); },
        juce::StringArray {
            "How cleanly the top end is saturated. Saturation creates harmonics above the audio band; without enough "
            "oversampling they fold back as inharmonic tones (aliasing). Worst case measured on bright tones at program "
            "level (-18 dBFS):",
            "Off: -35 dB, audible on bright, driven sources; no latency, for tracking.",
            "2x: -52 dB. 4x: -73 dB, clean for mixing.",
            "8x (default): -91 dB, mastering grade.",
            "16x: -95 dB, with extra margin when the clipper is driven hard.",
            "The plugin adapts to the session rate: at 88.2/96 kHz it runs half the factor (a quarter at 176.4/192 kHz), "
            "same internal rate, so the same sound and CPU as at 44.1/48 kHz. Latency is compensated by your DAW." }
            .joinIntoString ("\n"));

    settingsSheet.addToggle ("Gain match  (Ctrl+G)", "AutoGainComp",
        [this] { return rawValue ("AutoGainComp") > 0.5f; },
        [this] (bool on) { setParameterPlain ("AutoGainComp", on ? 1.0f : 0.0f); },
        "Keeps the loudness of the input so you can judge the effect itself.");

    settingsSheet.addToggle ("Tooltips  (Ctrl+H)", {},
        [this] { return settings.properties.getBoolValue ("tooltips", true); },
        [this] (bool on) { setTooltipsEnabled (on); },
        "Show these help bubbles");

    tlwk::ui::SettingsSheet::AboutInfo about;
    about.name = "Quorvane";
    about.version = "1.5.0";
    about.creditLines = { "Design and sound: Tellwick", "Built with JUCE" };
    about.websiteText = "tellwick.com";
    about.websiteAddress = "https://tellwick.com/quorvane";
    about.legalLines = { "Quorvane is a trademark of Tellwick.", "VST is a trademark of Steinberg Media Technologies GmbH.",
                         "(c) 2026 Tellwick. All rights reserved." };
    settingsSheet.setAbout (about);

    // The framework opens addresses through a shell command line on Linux.
    // The link keeps no address of its own (so its click opens nothing) and
    // the click hands the address to the desktop's opener as a plain argument.
    settingsSheet.websiteLink.setAddress ({});
    settingsSheet.websiteLink.onClick = [this, address = about.websiteAddress]
    {
        if (openExternally)
            openExternally (address);
    };
}

//==============================================================================
// Presets

void QuorvaneEditor::showPresets()
{
    if (presetBrowser.isVisible())
    {
        presetBrowser.closePanel();
        return;
    }
    presetBrowser.onPick = [this] (const juce::File& f) { loadPresetWithToast (f); };
    std::vector<tlwk::ui::PresetBrowser::Action> actions {
        { "Save preset...", [this] { launchSavePresetChooser(); } },
        { "Open preset file...", [this] { launchOpenPresetChooser(); } },
        { "Show preset folder", [this] { revealPresetFolder(); } },
    };
    presetBrowser.showBrowser (body, body.presetField.getBounds(), QuorvaneProcessor::getPresetFiles(),
                               processorRef.getCurrentPresetName(), std::move (actions));
}

void QuorvaneEditor::loadPresetWithToast (const juce::File& file)
{
    beginUndoStep();
    const bool ok = processorRef.loadPresetFile (file);
    flushState();
    if (! ok)
        toast.show (unreadableMessage);
    refreshFromProcessor();
}

void QuorvaneEditor::stepPreset (int delta)
{
    const auto files = QuorvaneProcessor::getPresetFiles();
    const int n = files.size();
    if (n == 0)
    {
        toast.show ("No presets saved yet");
        return;
    }
    const auto current = processorRef.getCurrentPresetName();
    int cur = -1;
    for (int k = 0; k < n; ++k)
        if (presetNameFromPath (files.getReference (k).getFullPathName()) == current)
            cur = k;

    const int i = (cur + n + delta) % n;
    loadPresetWithToast (files.getReference (i));
}

juce::File QuorvaneEditor::initialSaveFile() const
{
    // A host project can set the name to anything: keep it a plain file name
    // inside the presets folder.
    auto name = processorRef.getCurrentPresetName().removeCharacters ("/\\").replace ("..", "").trim();
    if (name.isEmpty())
        name = "Default";
    return QuorvaneProcessor::getPresetFolder().getChildFile (name);
}

std::unique_ptr<juce::FileChooser> QuorvaneEditor::makePresetChooser (const juce::String& title, const juce::File& initial)
{
    return std::make_unique<juce::FileChooser> (title, initial, "*.tlwkqp", true, false, nullptr);
}

void QuorvaneEditor::launchSavePresetChooser()
{
    launchChooser ("Save preset", initialSaveFile(), saveFlags,
                   [safe = juce::Component::SafePointer<QuorvaneEditor> (this)] (const juce::File& f)
                   {
                       if (safe != nullptr)
                           safe->saveToChosenFile (f);
                   });
}

void QuorvaneEditor::launchOpenPresetChooser()
{
    launchChooser ("Open preset", QuorvaneProcessor::getPresetFolder(), openFlags,
                   [safe = juce::Component::SafePointer<QuorvaneEditor> (this)] (const juce::File& f)
                   {
                       if (safe != nullptr)
                           safe->loadChosenPresetFile (f);
                   });
}

void QuorvaneEditor::saveToChosenFile (const juce::FileChooser& chooser) { saveToChosenFile (chooser.getResult()); }
void QuorvaneEditor::loadChosenPresetFile (const juce::FileChooser& chooser) { loadChosenPresetFile (chooser.getResult()); }

void QuorvaneEditor::saveToChosenFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    // The dialog asked about the chosen file; the extension rule may point
    // the save at another existing file, which needs its own yes.
    const auto target = QuorvaneProcessor::presetSaveTarget (file);
    if (target != file && target.exists())
    {
        if (askToReplace)
            askToReplace (target, [safe = juce::Component::SafePointer<QuorvaneEditor> (this), file] (bool yes)
            {
                if (safe != nullptr && yes)
                {
                    safe->processorRef.savePresetFile (file, QuorvaneProcessor::PresetOverwrite::confirmed);
                    safe->refreshFromProcessor();
                }
            });
        return;
    }

    processorRef.savePresetFile (file);
    refreshFromProcessor();
}

void QuorvaneEditor::loadChosenPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return;
    loadPresetWithToast (file);
}

void QuorvaneEditor::revealPresetFolder()
{
    const auto folder = QuorvaneProcessor::getPresetFolder();
    if (openExternally)
        openExternally (folder.getFullPathName());
}
