/*
 * Runs a dialog panel that lists saved projects beside a name and description form, and puts a
 * question before a delete or an overwrite. Apart from checking that the current project's file
 * exists, it does no file work: save, load, delete and the folder link go out through callbacks,
 * and the owner hands in new lists of entries. Each new list passes through setEntries, which
 * settles the selection before it rebuilds rows, form and buttons. The confirming flag switches
 * between the normal panel and the question; updateButtons reads it for visibility and resized for
 * placement, so a change that stays on screen needs both.
 */
#include "overlays/ProjectLibraryOverlay.h"

#include <memory>

#include "overlays/OverlayLook.h"
#include "overlays/OverlayPanel.h"

namespace
{
    using Role = OverlayLook::Role;

    // Rows start 34 px apart and are 28 px high, which leaves a 6 px gap between them.
    // statusLineHeight is the least height the status may claim when the form column is very
    // short.
    constexpr int rowPitch = 34, rowHeight = 28, dotSize = 16, statusLineHeight = 22;

    // The colour is adjusted against surface0, so it has to be worked out again whenever the theme
    // changes; applyTheme does that from the stored statusIsError.
    juce::Colour statusColour (bool isError)
    {
        return OverlayLook::ensureContrast (OverlayLook::get (isError ? Role::red : Role::green), OverlayLook::get (Role::surface0), 4.5f);
    }

    using OverlayPanel::takeTop, OverlayPanel::takeBottom, OverlayPanel::takeRight;
}

ProjectLibraryOverlay::ProjectLibraryOverlay()
{
    for (auto* label : { &nameLabel, &descriptionLabel })
        label->setFont (OverlayLook::font (12.0f, true));

    nameEditor.setComponentID ("project-name");
    nameEditor.setMultiLine (false);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setIndents (10, 5);
    nameEditor.setFont (OverlayLook::font (14.0f));
    // Return saves from the name field only. In the description it starts a new line, so that
    // field gets no return handler.
    nameEditor.onReturnKey = [this] { saveClicked(); };
    nameEditor.onEscapeKey = [this] { close(); };

    descriptionEditor.setComponentID ("project-description");
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReturnKeyStartsNewLine (true);
    descriptionEditor.setIndents (10, 6);
    descriptionEditor.setFont (OverlayLook::font (14.0f));
    descriptionEditor.onEscapeKey = [this] { close(); };

    openFolderLink.setFont (OverlayLook::font (11.5f).withStyle (juce::Font::underlined), false, juce::Justification::centredRight);
    openFolderLink.setTooltip ("Open the project folder in your file manager");
    openFolderLink.onClick = [this] { if (onOpenFolder) onOpenFolder(); };

    emptyListLabel.setJustificationType (juce::Justification::centred);
    confirmMessageLabel.setFont (OverlayLook::font (13.0f, true));
    confirmMessageLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setFont (OverlayLook::font (12.0f, true));

    // The tooltip window is a child of this overlay, so the tips of the rows and the link appear
    // inside it, after 700 ms.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
    tooltipWindow->setComponentID ("project-tooltips");

    // False means the viewport does not own listContent, which is a member here and must not be
    // deleted by it.
    listViewport.setViewedComponent (&listContent, false);
    listViewport.setScrollBarsShown (true, false);

    saveButton.setComponentID ("project-save");
    loadButton.setComponentID ("project-load");
    deleteButton.setComponentID ("project-delete");
    confirmButton.setComponentID ("project-confirm");
    cancelButton.setComponentID ("project-cancel");
    closeButton.setComponentID ("project-close");

    saveButton.onClick = [this] { saveClicked(); };
    loadButton.onClick = [this] { loadSelected(); };
    deleteButton.onClick = [this] { deleteSelected(); };
    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancelConfirmation(); };
    closeButton.onClick = [this] { close(); };

    for (auto* button : { &saveButton, &loadButton, &deleteButton, &confirmButton, &cancelButton, &closeButton })
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    openFolderLink.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // The list type is spelled out because the pointers are to different component classes.
    // listContent is absent since the viewport already holds it.
    for (auto* child : std::initializer_list<juce::Component*> { &nameLabel, &nameEditor, &descriptionLabel, &descriptionEditor,
                                                                 &saveButton, &listViewport, &openFolderLink, &emptyListLabel,
                                                                 &loadButton, &deleteButton, &confirmMessageLabel, &confirmButton,
                                                                 &cancelButton, &statusLabel, &closeButton })
        addAndMakeVisible (child);

    applyTheme();
    // addAndMakeVisible has just shown every child, the question's controls included; this hides
    // those and leaves either the list or the empty label visible.
    updateButtons();
}

ProjectLibraryOverlay::~ProjectLibraryOverlay()
{
    // Detaches the content first, so the viewport holds no pointer to listContent while the
    // members are destroyed, whatever order they are declared in.
    listViewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void ProjectLibraryOverlay::show (std::vector<ProjectListEntry> newEntries)
{
    showEntries (std::move (newEntries), {});
}

void ProjectLibraryOverlay::showWithSelection (std::vector<ProjectListEntry> newEntries, const juce::File& currentFile)
{
    showEntries (std::move (newEntries), currentFile.getFullPathName());
}

// Starts a fresh session: old status and any open question are dropped before the entries go in,
// so that updateButtons, called from setEntries, already sees the normal state. An empty
// selectPath selects nothing and leaves the form blank.
void ProjectLibraryOverlay::showEntries (std::vector<ProjectListEntry> newEntries, const juce::String& selectPath)
{
    nameEditor.clear();
    descriptionEditor.clear();
    setStatus ({}, false);
    confirming = false;
    pendingConfirmAction = nullptr;
    setEntries (std::move (newEntries), selectPath);
    OverlayPanel::showOverParent (*this, &nameEditor);
}

void ProjectLibraryOverlay::setStatus (const juce::String& text, bool isError)
{
    // Kept because the label stores only the finished colour, and applyTheme must know which of
    // the two to compute again.
    statusIsError = isError;
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, statusColour (isError));
    resized();   // a longer text takes more lines
}

// Sets which project is marked as open in the list, independent of the selected row. A file that
// does not exist gives an empty path, which matches no row.
void ProjectLibraryOverlay::setCurrentProject (const juce::File& file, bool dirty)
{
    const auto path = file.existsAsFile() ? file.getFullPathName() : juce::String();
    // Without an existing file there is no row to carry the dot, so dirty is dropped. This also
    // lets the comparison below treat repeated calls without a file as no change.
    const bool newDirty = dirty && path.isNotEmpty();

    if (path == currentProjectPath && newDirty == currentProjectDirty)
        return;

    currentProjectPath = path;
    currentProjectDirty = newDirty;
    updateRowColours();
    updateButtons();
    resized();
    repaint();
}

// Unlike showEntries, this leaves the status text and an open question as they are, so a message
// set before the refresh survives it.
void ProjectLibraryOverlay::refreshAndSelect (std::vector<ProjectListEntry> newEntries, const juce::File& file)
{
    setEntries (std::move (newEntries), file.getFullPathName());
}

// The selection is carried over by full path, since an index may point at another project in the
// new list. The path must be read before setEntries replaces the entries. If the project is gone,
// nothing is selected.
void ProjectLibraryOverlay::refreshKeepingSelection (std::vector<ProjectListEntry> newEntries)
{
    const auto key = hasValidSelection() ? entries[(size_t) selectedIndex].file.getFullPathName() : juce::String();
    setEntries (std::move (newEntries), key);
}

void ProjectLibraryOverlay::confirmOverwrite (const juce::String& name, std::function<void()> onConfirm)
{
    showConfirmation ("Overwrite existing project \"" + name + "\"?", "Overwrite", std::move (onConfirm), false);
}

// Drops a pending action without running it, then only hides: the entries, selection and status
// stay until the next show or refresh.
void ProjectLibraryOverlay::close()
{
    confirming = false;
    pendingConfirmAction = nullptr;
    updateButtons();
    setVisible (false);
}

//==============================================================================
void ProjectLibraryOverlay::setEntries (std::vector<ProjectListEntry> newEntries, const juce::String& selectPath)
{
    entries = std::move (newEntries);
    selectedIndex = -1;

    // Paths are compared exactly, and the first match wins. With no match the index stays -1,
    // which hasValidSelection rejects.
    if (selectPath.isNotEmpty())
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].file.getFullPathName() == selectPath)
            {
                selectedIndex = (int) i;
                break;
            }

    rebuildRows();
    showSelectedEntry();
    updateButtons();
}

void ProjectLibraryOverlay::showSelectedEntry()
{
    if (hasValidSelection())
    {
        // False keeps the editors from sending change messages for text set by code.
        nameEditor.setText (entries[(size_t) selectedIndex].name, false);
        descriptionEditor.setText (entries[(size_t) selectedIndex].description, false);
    }
    else
    {
        nameEditor.clear();
        descriptionEditor.clear();
    }
}

// Makes one button and one dot per entry in the same order, so index i means the same project in
// entries, rowButtons and rowDots. The old buttons are deleted here, so this must not run from
// inside a row's own click.
void ProjectLibraryOverlay::rebuildRows()
{
    rowButtons.clear();
    rowDots.clear();
    listContent.removeAllChildren();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto* row = rowButtons.add (new juce::TextButton (entries[i].name));
        row->setComponentID ("project-row-" + juce::String ((int) i));
        row->setTooltip (entries[i].name);
        row->setConnectedEdges (0);
        row->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The index is captured by value; it stays right because a new list always brings new
        // rows.
        row->onClick = [this, index = (int) i] { rowClicked (index); };
        listContent.addAndMakeVisible (row);

        auto* dot = rowDots.add (new juce::Label ({}, juce::String::charToString ((juce::juce_wchar) 0x25CF)));
        dot->setFont (OverlayLook::font (14.0f, true));
        dot->setJustificationType (juce::Justification::centred);
        dot->setBorderSize ({});
        // The dot lies on top of its row, so clicks have to pass through it to the button.
        dot->setInterceptsMouseClicks (false, false);
        dot->setColour (juce::Label::textColourId, OverlayLook::ensureContrast (OverlayLook::get (Role::peach), OverlayLook::get (Role::surface0), 4.5f));
        // Added hidden; updateRowColours shows the dot only on the current project's row while
        // that project is dirty.
        listContent.addChildComponent (dot);
    }

    updateRowColours();
    layoutRows();
}

void ProjectLibraryOverlay::rowClicked (int index)
{
    if (index < 0 || index >= (int) entries.size())
        return;

    selectedIndex = index;
    // Rows stay clickable while a question is open. Dropping the question here prevents an answer
    // about the earlier project after the selection has moved on.
    cancelConfirmation();
    showSelectedEntry();
    updateRowColours();
    updateButtons();
}

bool ProjectLibraryOverlay::hasValidSelection() const
{
    return selectedIndex >= 0 && selectedIndex < (int) entries.size();
}

// The index is not checked, so it must be within entries. The test for an empty current path keeps
// an entry with an empty path from counting as current.
bool ProjectLibraryOverlay::isCurrentRow (int index) const
{
    return currentProjectPath.isNotEmpty() && entries[(size_t) index].file.getFullPathName() == currentProjectPath;
}

// Derives visibility and enabled state from entries, selectedIndex and confirming, so call it
// after changing one of them. It moves nothing; bounds come from resized.
void ProjectLibraryOverlay::updateButtons()
{
    const bool hasEntries = ! entries.empty();
    listViewport.setVisible (hasEntries);
    emptyListLabel.setVisible (! hasEntries);

    saveButton.setVisible (! confirming);
    saveButton.setEnabled (! confirming);
    nameEditor.setEnabled (! confirming);
    descriptionEditor.setEnabled (! confirming);

    for (auto* button : { &loadButton, &deleteButton })
    {
        button->setVisible (! confirming);
        button->setEnabled (! confirming && hasValidSelection());
    }

    confirmMessageLabel.setVisible (confirming);
    confirmButton.setVisible (confirming);
    cancelButton.setVisible (confirming);
}

// Current takes precedence over selected: the open project keeps the accent fill, at 0.20 alpha,
// and selecting it raises that to 0.30. Other rows use surface1 when selected and surface0 when
// not.
void ProjectLibraryOverlay::updateRowColours()
{
    const auto accent = OverlayLook::accent();
    const auto text = OverlayLook::get (Role::text);
    const auto surface1 = OverlayLook::get (Role::surface1);

    for (int i = 0; i < rowButtons.size(); ++i)
    {
        const bool current = isCurrentRow (i), selected = (i == selectedIndex);
        juce::Colour fill, on, textColour = text;

        if (current)
        {
            fill = accent.withAlpha (selected ? 0.30f : 0.20f);
            on = accent.withAlpha (0.36f);
        }
        else if (selected)
        {
            fill = on = surface1;
            // The text colour is checked again here because this fill is surface1 rather than the
            // panel's surface0.
            textColour = OverlayLook::ensureContrast (text, surface1, 4.5f);
        }
        else
        {
            fill = on = OverlayLook::get (Role::surface0);
        }

        auto& row = *rowButtons[i];
        row.setColour (juce::TextButton::buttonColourId, fill);
        row.setColour (juce::TextButton::buttonOnColourId, on);
        row.setColour (juce::TextButton::textColourOffId, textColour);
        row.setColour (juce::TextButton::textColourOnId, textColour);

        auto& dot = *rowDots[i];
        dot.setVisible (current && currentProjectDirty);
        if (dot.isVisible())
            dot.toFront (false);
    }
}

//==============================================================================
void ProjectLibraryOverlay::showConfirmation (const juce::String& message, const juce::String& confirmText,
                                              std::function<void()> action, bool destructive)
{
    confirming = true;
    confirmMessageLabel.setText (message, juce::dontSendNotification);
    confirmButton.setButtonText (confirmText);
    confirmIsDestructive = destructive;
    applyConfirmColours();
    pendingConfirmAction = std::move (action);
    setStatus ({}, false);
    updateButtons();
    OverlayPanel::showOverParent (*this, nullptr);
}

// The action is moved to a local and the state reset before it runs. It may therefore open another
// question without that being cleared afterwards, and nothing of this object is touched once it
// returns.
void ProjectLibraryOverlay::confirm()
{
    auto action = std::move (pendingConfirmAction);
    pendingConfirmAction = nullptr;
    confirming = false;
    updateButtons();
    resized();
    repaint();

    if (action)
        action();
}

void ProjectLibraryOverlay::cancelConfirmation()
{
    confirming = false;
    pendingConfirmAction = nullptr;
    updateButtons();
    resized();
    repaint();
}

void ProjectLibraryOverlay::saveClicked()
{
    // The name field's return key also leads here, so hiding the Save button alone would not cover
    // an open question.
    if (confirming)
        return;

    const auto name = nameEditor.getText().trim();

    if (name.isEmpty())
    {
        setStatus ("Name cannot be empty.", true);
        return;
    }

    if (onSave)
        onSave (name, descriptionEditor.getText().trim());
}

// Common gate for load and delete. An open question refuses silently, while a missing selection
// also tells the user why.
bool ProjectLibraryOverlay::selectionReady()
{
    if (confirming)
        return false;

    if (! hasValidSelection())
    {
        setStatus ("Choose a project first.", true);
        return false;
    }

    return true;
}

void ProjectLibraryOverlay::loadSelected()
{
    if (! selectionReady())
        return;

    // A copy, because the callback may refresh the list and so destroy the entry that a reference
    // would point into.
    const auto file = entries[(size_t) selectedIndex].file;
    if (onLoad)
        onLoad (file);
}

void ProjectLibraryOverlay::deleteSelected()
{
    if (! selectionReady())
        return;

    const auto& entry = entries[(size_t) selectedIndex];
    showConfirmation ("Delete \"" + entry.name + "\" from the local project library?", "Delete",
                      [safeThis = juce::Component::SafePointer<ProjectLibraryOverlay> (this), file = entry.file]
                      {
                          if (safeThis != nullptr && safeThis->onDelete)
                              safeThis->onDelete (file);
                      },
                      true);
}

// Works in two stages: the first Escape only withdraws an open question, the next closes the
// overlay.
void ProjectLibraryOverlay::escapePressed()
{
    if (confirming)
        cancelConfirmation();
    else
        close();
}

// Returns true only when the key answered a question; otherwise it reports the key as unused.
bool ProjectLibraryOverlay::returnPressed()
{
    if (! confirming)
        return false;

    confirm();
    return true;
}

void ProjectLibraryOverlay::lookAndFeelChanged()
{
    applyTheme();
}

//==============================================================================
void ProjectLibraryOverlay::applyTheme()
{
    const auto surface0 = OverlayLook::get (Role::surface0);
    const auto text = OverlayLook::get (Role::text);

    for (auto* label : { &nameLabel, &descriptionLabel })
        label->setColour (juce::Label::textColourId, OverlayLook::get (Role::subtext1));

    for (auto* editor : { &nameEditor, &descriptionEditor })
        OverlayLook::applyToTextEditor (*editor);

    OverlayPanel::applyButtonColours (saveButton, surface0, OverlayLook::readableAccentText());
    OverlayPanel::applyButtonColours (loadButton, surface0, OverlayLook::readableAccentText());
    OverlayPanel::applyButtonColours (cancelButton, surface0, text);
    OverlayPanel::applyButtonColours (closeButton, surface0, text);
    OverlayPanel::applyButtonColours (deleteButton, surface0, text);
    const auto red = OverlayLook::ensureContrast (OverlayLook::get (Role::red), surface0, 4.5f);
    // Has to follow applyButtonColours, so that red replaces the plain text colour just passed for
    // this button.
    deleteButton.setColour (juce::TextButton::textColourOffId, red);
    deleteButton.setColour (juce::TextButton::textColourOnId, red);
    applyConfirmColours();

    openFolderLink.setColour (juce::HyperlinkButton::textColourId, OverlayLook::readableAccentText());
    emptyListLabel.setColour (juce::Label::textColourId, OverlayLook::get (Role::subtext1).withMultipliedAlpha (0.72f));
    confirmMessageLabel.setColour (juce::Label::textColourId, text);
    statusLabel.setColour (juce::Label::textColourId, statusColour (statusIsError));

    for (auto* dot : rowDots)
        dot->setColour (juce::Label::textColourId, OverlayLook::ensureContrast (OverlayLook::get (Role::peach), surface0, 4.5f));

    updateRowColours();
    repaint();
}

// Called both when a question opens and when the theme changes, so an open delete question keeps
// its red text in the new theme.
void ProjectLibraryOverlay::applyConfirmColours()
{
    const auto surface0 = OverlayLook::get (Role::surface0);
    const auto text = confirmIsDestructive ? OverlayLook::ensureContrast (OverlayLook::get (Role::red), surface0, 4.5f)
                                           : OverlayLook::readableAccentText();
    OverlayPanel::applyButtonColours (confirmButton, surface0, text);
}

//==============================================================================
juce::Rectangle<int> ProjectLibraryOverlay::getPanelBounds() const
{
    // Leaves 40 px on each side within the limits. An overlay of 900 by 500 gives a 700 by 420
    // panel at (100, 40).
    const int pw = juce::jlimit (320, 700, getWidth() - 80);
    const int ph = juce::jlimit (300, 520, getHeight() - 80);
    return { (getWidth() - pw) / 2, (getHeight() - ph) / 2, pw, ph };
}

// Each take or remove call cuts a strip off the rectangle it is given, so the order of the calls
// is the layout. The result depends on confirming and on both message texts as well as on size,
// which is why changes to those also call this.
void ProjectLibraryOverlay::resized()
{
    const auto panel = getPanelBounds();

    // header: title, then Save, Load, Delete, Close from the right
    auto header = panel.withHeight (55).reduced (25, 16);
    closeButton.setBounds (takeRight (header, 64));
    takeRight (header, 8);
    const auto deleteArea = takeRight (header, 68);
    takeRight (header, 8);
    const auto loadArea = takeRight (header, 60);
    takeRight (header, 8);
    const auto saveArea = takeRight (header, 60);

    auto inner = panel.withTrimmedTop (55).reduced (22, 18);
    // A third of the width, held between 220 and 250. In a 700 px panel the inner width is 656, a
    // third is 218, so the list gets 220 and the form 416 after the 20 px gap. paint repeats this
    // sum and must be changed with it.
    const int listWidth = juce::jmin (inner.getWidth(), juce::jlimit (220, 250, inner.getWidth() / 3));
    auto listColumn = inner.removeFromLeft (listWidth);
    inner.removeFromLeft (juce::jmin (20, inner.getWidth()));
    auto form = inner;

    auto linkRow = takeTop (listColumn, 24);
    openFolderLink.setBounds (linkRow.removeFromRight (juce::jmin (126, linkRow.getWidth())));
    listViewport.setBounds (listColumn);
    emptyListLabel.setBounds (listColumn);

    // the status takes the lines its text needs, up to half the column
    statusLabel.setBounds (takeBottom (form, juce::jmin (statusLabel.heightFor (form.getWidth()),
                                                         juce::jmax (statusLineHeight, form.getHeight() / 2))));
    takeBottom (form, 8);
    takeTop (form, 4);

    // the question takes the lines its whole text needs, the description what is left
    int questionHeight = 30;

    if (confirming)
    {
        // fieldsAbove is 86 and strip is 58: the gaps and button row around the question. With a
        // form 395 px high the question may grow to 395 - 86 - 40 - 58 = 211 px, which still
        // leaves the description its 40.
        const int fieldsAbove = 18 + 4 + 32 + 10 + 18 + 4, smallestDescription = 40, strip = 12 + 10 + 32 + 4;
        questionHeight = juce::jlimit (30, juce::jmax (30, form.getHeight() - fieldsAbove - smallestDescription - strip),
                                       confirmMessageLabel.heightFor (form.getWidth()));
        takeBottom (form, questionHeight + strip);
    }

    nameLabel.setBounds (takeTop (form, 18));
    takeTop (form, 4);
    nameEditor.setBounds (takeTop (form, 32));
    takeTop (form, 10);
    descriptionLabel.setBounds (takeTop (form, 18));
    takeTop (form, 4);
    descriptionEditor.setBounds (form);

    if (confirming)
    {
        saveButton.setBounds ({});
        loadButton.setBounds ({});
        deleteButton.setBounds ({});

        // Placed from the description's bottom edge, inside the strip reserved above. The clamp
        // stops the label at the panel's 18 px bottom padding, and at zero height when no room is
        // left.
        const int top = descriptionEditor.getBottom() + 12;
        const int labelHeight = juce::jlimit (0, questionHeight, panel.getBottom() - 18 - top);
        confirmMessageLabel.setBounds (form.getX(), top, form.getWidth(), labelHeight);
        juce::Rectangle<int> buttons (form.getX(), confirmMessageLabel.getBottom() + 10, form.getWidth(), 32);
        buttons = buttons.reduced (0, 1);
        // The two buttons share the width around a 10 px gap: a 416 px form gives 203 each.
        confirmButton.setBounds (buttons.removeFromLeft (juce::jmax (0, (form.getWidth() - 10) / 2)));
        buttons.removeFromLeft (juce::jmin (10, buttons.getWidth()));
        cancelButton.setBounds (buttons);
    }
    else
    {
        saveButton.setBounds (saveArea);
        loadButton.setBounds (loadArea);
        deleteButton.setBounds (deleteArea);
        confirmMessageLabel.setBounds ({});
        confirmButton.setBounds ({});
        cancelButton.setBounds ({});
    }

    layoutRows();
}

void ProjectLibraryOverlay::layoutRows()
{
    // Keeps 18 px free at the right of the viewport, so a 220 px list has 202 px rows, with the
    // dot from 184 to 200.
    const int rowWidth = juce::jmax (1, listViewport.getWidth() - 18);

    for (int i = 0; i < rowButtons.size(); ++i)
    {
        rowButtons[i]->setBounds (0, i * rowPitch, rowWidth, rowHeight);
        rowDots[i]->setBounds (rowWidth - 18, i * rowPitch + 2, dotSize, dotSize);
    }

    // At least as high as the viewport. With 405 px visible, 11 rows need 374 and do not scroll,
    // while 12 need 408 and do.
    listContent.setSize (rowWidth, juce::jmax (listViewport.getHeight(), rowPitch * rowButtons.size()));
}

void ProjectLibraryOverlay::paint (juce::Graphics& g)
{
    const auto panel = getPanelBounds();
    OverlayPanel::paintDialog (g, getLocalBounds(), panel, 55, title, 24.0f);

    // The same inner area as in resized: 44 is twice 22, and 91 is the 55 px header plus twice 18.
    const int innerWidth = panel.getWidth() - 44, innerHeight = panel.getHeight() - 91;
    const int listWidth = juce::jmin (innerWidth, juce::jlimit (220, 250, innerWidth / 3));
    g.setColour (OverlayLook::get (Role::subtext1));
    g.setFont (OverlayLook::font (10.5f, true));
    g.drawText ("PROJECTS", panel.getX() + 22, panel.getY() + 73, listWidth, juce::jmin (16, innerHeight),
                juce::Justification::centredLeft, false);

    g.setColour (OverlayLook::get (Role::overlay2).withAlpha (0.28f));
    // 32 is the 22 px padding plus half of the 20 px gap, so the line runs midway between list and
    // form.
    g.drawVerticalLine (panel.getX() + 32 + listWidth, (float) panel.getY() + 78.0f, (float) panel.getBottom() - 22.0f);

    OverlayPanel::paintOutline (g, panel);
}
