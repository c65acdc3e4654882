#include "editor/ProjectDirtyOverlay.h"

#include "overlays/OverlayLook.h"
#include "overlays/OverlayPanel.h"

namespace
{
    using Role = OverlayLook::Role;
    using OverlayPanel::takeTop, OverlayPanel::takeBottom, OverlayPanel::takeRight;

    constexpr int questionPanelHeight = 220, usualMessageHeight = 43;   // what that panel leaves the question
}

ProjectDirtyOverlay::ProjectDirtyOverlay()
{
    messageLabel.setFont (OverlayLook::font (14.0f, true));
    for (auto* label : { &nameLabel, &descriptionLabel })
        label->setFont (OverlayLook::font (12.0f, true));
    errorLabel.setFont (OverlayLook::font (12.0f, true));
    errorLabel.setJustificationType (juce::Justification::centredLeft);

    nameEditor.setMultiLine (false);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setIndents (10, 5);
    nameEditor.setFont (OverlayLook::font (15.0f));
    nameEditor.onReturnKey = [this] { submitSaveAs(); };
    nameEditor.onEscapeKey = [this] { dismiss(); };
    nameEditor.onTextChange = [this] { clearErrorWhileSavingAs(); };

    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReturnKeyStartsNewLine (true);
    descriptionEditor.setJustification (juce::Justification::topLeft);
    descriptionEditor.setIndents (10, 6);
    descriptionEditor.setFont (OverlayLook::font (15.0f));
    descriptionEditor.onEscapeKey = [this] { dismiss(); };
    descriptionEditor.onTextChange = [this] { clearErrorWhileSavingAs(); };

    saveAndLoadButton.onClick = [this] { saveAndLoad(); };
    saveAsButton.onClick = [this] { enterSaveAs(); };
    saveCopyAndLoadButton.onClick = [this] { submitSaveAs(); };
    discardAndLoadButton.onClick = [this] { discardAndLoad(); };
    cancelButton.onClick = [this] { dismiss(); };

    for (auto* button : { &saveAndLoadButton, &saveAsButton, &saveCopyAndLoadButton, &discardAndLoadButton, &cancelButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addChildComponent (button);
    }

    for (auto* child : std::initializer_list<juce::Component*> { &messageLabel, &nameLabel, &nameEditor, &descriptionLabel,
                                                                 &descriptionEditor, &errorLabel })
        addChildComponent (child);

    applyTheme();
    updateVisibility();
}

ProjectDirtyOverlay::~ProjectDirtyOverlay() = default;

void ProjectDirtyOverlay::show (const juce::String& currentName, bool inPlace,
                                const juce::String& proposedName, const juce::String& description,
                                std::function<juce::String()> saveAndLoadCallback,
                                std::function<juce::String (const juce::String&, const juce::String&)> saveCopyCallback,
                                std::function<void()> discardCallback)
{
    canSaveInPlace = inPlace;
    copyName = proposedName;
    copyDescription = description;
    onSaveAndLoad = std::move (saveAndLoadCallback);
    onSaveCopyAndLoad = std::move (saveCopyCallback);
    onDiscardAndLoad = std::move (discardCallback);
    mode = 0;
    errorLabel.setText ({}, juce::dontSendNotification);
    messageLabel.setText (currentName.trim().isNotEmpty() ? "Save changes to \"" + currentName + "\" before loading another project?"
                                                          : juce::String ("Save this unsaved project before loading another project?"),
                          juce::dontSendNotification);

    updateVisibility();
    OverlayPanel::showOverParent (*this, this);
}

void ProjectDirtyOverlay::saveAndLoad()
{
    if (! onSaveAndLoad)
        return;

    const auto error = onSaveAndLoad();

    if (error.isNotEmpty())
        errorLabel.setText (error, juce::dontSendNotification);
    else
        dismiss();
}

void ProjectDirtyOverlay::enterSaveAs()
{
    mode = 1;
    messageLabel.setText ({}, juce::dontSendNotification);
    nameEditor.setText (copyName, false);
    descriptionEditor.setText (copyDescription, false);
    errorLabel.setText ({}, juce::dontSendNotification);
    updateVisibility();
    resized();

    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
    repaint();
}

void ProjectDirtyOverlay::submitSaveAs()
{
    if (mode != 1)
        return;

    const auto name = nameEditor.getText().trim();

    if (name.isEmpty())
    {
        errorLabel.setText ("Project name required.", juce::dontSendNotification);
        return;
    }

    if (! onSaveCopyAndLoad)
        return;

    const auto error = onSaveCopyAndLoad (name, descriptionEditor.getText().trim());

    if (error.isNotEmpty())
        errorLabel.setText (error, juce::dontSendNotification);
    else
        dismiss();
}

void ProjectDirtyOverlay::discardAndLoad()
{
    auto discard = std::move (onDiscardAndLoad);
    setVisible (false);
    clearCallbacks();

    if (discard)
        discard();
}

void ProjectDirtyOverlay::dismiss()
{
    setVisible (false);
    clearCallbacks();
}

void ProjectDirtyOverlay::clearCallbacks()
{
    onSaveAndLoad = nullptr;
    onSaveCopyAndLoad = nullptr;
    onDiscardAndLoad = nullptr;
}

void ProjectDirtyOverlay::clearErrorWhileSavingAs()
{
    if (mode == 1)
        errorLabel.setText ({}, juce::dontSendNotification);
}

bool ProjectDirtyOverlay::returnPressed()
{
    if (mode != 1)
        return false;

    submitSaveAs();
    return true;
}

void ProjectDirtyOverlay::lookAndFeelChanged()
{
    applyTheme();
}

void ProjectDirtyOverlay::updateVisibility()
{
    const bool choice = (mode == 0);
    messageLabel.setVisible (choice);
    saveAsButton.setVisible (choice);
    discardAndLoadButton.setVisible (choice);
    saveAndLoadButton.setVisible (choice && canSaveInPlace);

    for (auto* c : std::initializer_list<juce::Component*> { &nameLabel, &nameEditor, &descriptionLabel, &descriptionEditor, &saveCopyAndLoadButton })
        c->setVisible (! choice);

    cancelButton.setVisible (true);
    errorLabel.setVisible (true);
}

void ProjectDirtyOverlay::applyTheme()
{
    const auto surface0 = OverlayLook::get (Role::surface0), text = OverlayLook::get (Role::text);

    messageLabel.setColour (juce::Label::textColourId, text);
    for (auto* label : { &nameLabel, &descriptionLabel })
        label->setColour (juce::Label::textColourId, OverlayLook::get (Role::subtext1));
    for (auto* editor : { &nameEditor, &descriptionEditor })
        OverlayLook::applyToTextEditor (*editor);
    errorLabel.setColour (juce::Label::textColourId, OverlayLook::ensureContrast (OverlayLook::get (Role::red), surface0, 4.5f));

    for (auto* button : { &saveAndLoadButton, &saveCopyAndLoadButton })
    {
        OverlayPanel::applyButtonColours (*button, surface0, OverlayLook::readableAccentText());
        button->setColour (juce::TextButton::buttonOnColourId, OverlayLook::get (Role::surface1));
    }

    OverlayPanel::applyButtonColours (saveAsButton, surface0, text);
    OverlayPanel::applyButtonColours (cancelButton, surface0, text);

    const auto red = OverlayLook::get (Role::red);
    OverlayPanel::applyButtonColours (discardAndLoadButton, red, OverlayLook::contrastingForeground (red, 4.5f));
    discardAndLoadButton.getProperties().set ("kadroAccentLabel", true);
    repaint();
}

juce::Rectangle<int> ProjectDirtyOverlay::getPanelBounds() const
{
    const int pw = std::min (std::max (getWidth() - 80, 360), mode == 1 ? 560 : 690);
    const int longer = std::max (0, messageLabel.heightFor (pw - 50) - usualMessageHeight);
    const int ph = std::min (std::max (getHeight() - 80, 220), mode == 1 ? 380 : questionPanelHeight + longer);
    return { (getWidth() - pw) / 2, (getHeight() - ph) / 2, pw, ph };
}

void ProjectDirtyOverlay::resized()
{
    const auto panel = getPanelBounds();
    auto inner = panel.withTrimmedTop (55).reduced (25, 18);

    if (mode == 0)
    {
        errorLabel.setBounds (takeBottom (inner, 22));
        takeBottom (inner, 12);
        auto row = takeBottom (inner, 34).reduced (0, 1);
        cancelButton.setBounds (takeRight (row, 82));
        takeRight (row, 10);
        discardAndLoadButton.setBounds (takeRight (row, 136));
        takeRight (row, 10);
        saveAsButton.setBounds (takeRight (row, 104));

        if (canSaveInPlace)
        {
            takeRight (row, 10);
            saveAndLoadButton.setBounds (takeRight (row, 118));
        }
        else
        {
            saveAndLoadButton.setBounds ({});
        }

        messageLabel.setBounds (inner.withHeight (juce::jlimit (0, std::max (54, messageLabel.heightFor (inner.getWidth())),
                                                                inner.getHeight() - 18)));
        return;
    }

    auto row = takeBottom (inner, 34).reduced (0, 1);
    cancelButton.setBounds (takeRight (row, 82));
    takeRight (row, 10);
    saveCopyAndLoadButton.setBounds (takeRight (row, 158));
    takeBottom (inner, 18);

    nameLabel.setBounds (takeTop (inner, 18));
    takeTop (inner, 4);
    nameEditor.setBounds (takeTop (inner, 34));
    takeTop (inner, 12);
    descriptionLabel.setBounds (takeTop (inner, 18));
    takeTop (inner, 4);
    descriptionEditor.setBounds (takeTop (inner, 116));
    takeTop (inner, 8);
    errorLabel.setBounds (takeTop (inner, 22));
}

void ProjectDirtyOverlay::paint (juce::Graphics& g)
{
    const auto panel = getPanelBounds();
    OverlayPanel::paintDialog (g, getLocalBounds(), panel, 55, getTitle(), 23.0f);
    OverlayPanel::paintOutline (g, panel);
}
