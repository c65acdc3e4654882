/*
 * Drives the whole plugin editor against a live processor and checks both directions: host
 * parameters, engine state and stored settings have to show in the controls, and gestures on the
 * controls have to reach the parameters and the engine. Much of the editor's updating happens on
 * timer ticks or queued messages, so the tests wait for ticks or pump until a condition holds
 * before they look. Two tests stress lifetime and threading, by reopening editors on one processor
 * and by playing audio on a second thread during edits. The rest pin down texts, colours and
 * fonts. The current theme is shared by the process, so a test that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "EditorHarness.h"
#include "core/KadroAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/Theme.h"
#include "editor/BrandTitlePainter.h"
#include "editor/EmbeddedFonts.h"
#include "kit/theme/ThemeAttachment.h"

namespace juce
{
    // Defined inside JUCE and not offered by its public headers, so it is declared here.
    // Namespace, name and parameter have to match JUCE's definition or the tests will not link.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Passing true makes the call return false on an empty queue instead of waiting, which ends
    // the loop. The cap of 200 keeps messages that post themselves again from holding the test
    // forever.
    void pumpMessages()
    {
        for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    // Reads the parameter in its own units, not normalised to 0..1, so a speed of 4 reads as 4.
    // The id must exist, because the looked-up pointer is dereferenced unchecked.
    float plain (KadroAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }
}

TEST (KadroAudioProcessorEditor, OpensOnTheDesktopWithTheDefaultProject)
{
    EditorHarness h;
    EXPECT_EQ (h.editor->getWidth(), 960);
    EXPECT_EQ (h.editor->getHeight(), 518);
    EXPECT_TRUE (h.editor->isOnDesktop());
    EXPECT_EQ (h.editor->getKitButton().getButtonText(), "General MIDI");
    EXPECT_EQ (h.processor().patternEngine.getActiveSectionPatternCount(), 1) << "the chain holds Init";
    EXPECT_EQ (h.grid().getStepsShown(), 16);
    EXPECT_EQ (h.editor->getKnobValueLabel ("speed").getText(), "1/16");
    EXPECT_EQ (h.editor->getKnobValueLabel ("humanize").getText(), "Robot");
}

TEST (KadroAudioProcessorEditor, TheWholeCanvasScalesWithTheWindow)
{
    EditorHarness h (2.0f);
    EXPECT_EQ (h.editor->getWidth(), 1920);
    auto& grid = h.grid();
    const auto topLeftInWindow = h.editor->getLocalPoint (&grid, juce::Point<float> {});
    // The grid starts at x = 181 in the unscaled layout, so at scale 2 it must appear at 362 in
    // the window.
    EXPECT_FLOAT_EQ (topLeftInWindow.x, 181.0f * 2.0f);

    // the corner keeps 18 window pixels of room: 10 logical pixels at scale 2, 18 at 1
    EditorHarness one (1.0f);
    EXPECT_EQ (grid.getHeight() - one.grid().getHeight(), 8);
}

TEST (KadroAudioProcessorEditor, HostParametersShowInTheEditorWithinATick)
{
    EditorHarness h;
    auto& d = h.driver;

    d.setParameter (ParameterIds::drift, 0.5f);
    d.setParameter (ParameterIds::speed, 4.0f);
    d.setParameter (ParameterIds::humanize, 0.5f);
    // The knob texts are read with no waitTicks in between, while the mute icon below is given a
    // tick first.
    EXPECT_EQ (h.editor->getKnobValueLabel ("drift").getText(), "50%");
    EXPECT_EQ (h.editor->getKnobValueLabel ("speed").getText(), "1/32");
    EXPECT_EQ (h.editor->getKnobValueLabel ("humanize").getText(), "Human");
    EXPECT_DOUBLE_EQ (h.editor->getKnob ("speed").getValue(), 4.0);

    EXPECT_EQ (h.editor->getMuteIconState (SN), 1);
    d.setParameter (ParameterIds::mutes[SN], 1.0f);
    ASSERT_TRUE (h.waitTicks (1));
    EXPECT_EQ (h.editor->getMuteIconState (SN), 2);
    EXPECT_TRUE (h.editor->getMuteButton (SN).getToggleState());
}

TEST (KadroAudioProcessorEditor, KnobAndMuteGesturesReachTheParameters)
{
    EditorHarness h;
    auto& knob = h.editor->getKnob ("chaos");
    const auto centre = knob.getLocalBounds().getCentre().toFloat();

    h.press (knob, centre);
    // Twenty small steps upwards (y decreases) imitate a real drag. The check below only sets a
    // lower bound, so it does not depend on the knob's exact sensitivity.
    for (int dy = 5; dy <= 100; dy += 5)
        h.drag (knob, centre.translated (0.0f, (float) -dy));
    h.release (knob, centre.translated (0.0f, -100.0f));

    EXPECT_GT (plain (h.processor(), ParameterIds::chaos), 0.2f);
    EXPECT_FLOAT_EQ (h.processor().patternEngine.getActiveSection().chaos, plain (h.processor(), ParameterIds::chaos))
        << "the section takes the knob's value";
    EXPECT_TRUE (h.processor().projectDirty) << "the knob opened a project edit";

    auto& mute = h.editor->getMuteButton (OH);
    h.click (mute, mute.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (h.pumpUntil ([&] { return plain (h.processor(), ParameterIds::mutes[OH]) > 0.5f; }));
}

TEST (KadroAudioProcessorEditor, KnobTextsAndColours)
{
    using E = KadroAudioProcessorEditor;
    struct Name { float value; const char* name; };
    // Each threshold belongs to the name above it: 0.1499 is still Robot, 0.15 is already Tight.
    for (const auto& c : { Name { 0.0f, "Robot" }, Name { 0.1499f, "Robot" }, Name { 0.15f, "Tight" }, Name { 0.4f, "Human" },
                           Name { 0.6f, "Loose" }, Name { 0.85f, "Drunk" }, Name { 1.0f, "Drunk" } })
        EXPECT_EQ (E::humanizeName (c.value), c.name) << c.value;

    // 0.125 is exactly 12.5 percent and must give 12, which rules out rounding halves up; 0.135
    // must give 14, which rules out truncation.
    EXPECT_EQ (E::percentText (0.125f), "12%");
    EXPECT_EQ (E::percentText (0.135f), "14%");
    EXPECT_EQ (E::percentText (1.0f), "100%");
    // 2.5 becomes index 3, where rounding halves to even would give 2. Values outside 0..4 are
    // clamped, so -3 reads as the slowest speed and 9 as the fastest.
    EXPECT_EQ (E::speedText (2.5), "1/16T") << "half away from zero";
    EXPECT_EQ (E::speedText (-3.0), "1/8");
    EXPECT_EQ (E::speedText (9.0), "1/32");

    EXPECT_EQ (SpeedSliderLookAndFeel::speedTick (2.0), 2);
    EXPECT_EQ (SpeedSliderLookAndFeel::speedTick (-1.0), 0);
    EXPECT_EQ (SpeedSliderLookAndFeel::speedTick (7.0), 4);

    const auto& p = ostrel::theme::current();
    EXPECT_EQ (E::chaosColour (0.65), p.peach);
    EXPECT_EQ (E::chaosColour (1.0), p.red);
    EXPECT_EQ (E::chaosColour (0.0), ostrel::theme::highlightColour());
    EXPECT_EQ (E::chaosColour (-0.5), ostrel::theme::highlightColour());
    EXPECT_EQ (E::driftColour (0.5), ostrel::theme::current().accent.interpolatedWith (p.peach, 0.5f));
}

TEST (KadroAudioProcessorEditor, FillAutomationFollowsTheEngine)
{
    EditorHarness h;
    auto& d = h.driver;
    d.setParameter (ParameterIds::fillMode, 1.0f);
    ASSERT_TRUE (h.waitTicks (1));
    EXPECT_FALSE (h.processor().patternEngine.isChaoticFillOn());
    EXPECT_FLOAT_EQ (plain (h.processor(), ParameterIds::fillMode), 0.0f) << "no row to fill: the parameter goes back";

    // With a row that has hits, the same parameter change is now accepted.
    h.processor().patternEngine.loadPattern (rowPattern (BD, "x...x...x...x..."));
    d.setParameter (ParameterIds::fillMode, 1.0f);
    ASSERT_TRUE (h.waitTicks (1));
    EXPECT_TRUE (h.processor().patternEngine.isChaoticFillOn());
    EXPECT_TRUE (h.editor->getFillButton().getToggleState());
    // The button keeps its toggle state up to date even while hidden.
    EXPECT_FALSE (h.editor->getFillButton().isVisible());
}

// Run under AddressSanitizer: timers, async calls and the processor's callbacks that outlive
// an editor must not reach it.
TEST (KadroAudioProcessorEditor, OpensAndClosesRepeatedlyOnOneProcessor)
{
    // A bare driver instead of the harness, because the processor has to outlive each of the
    // twenty editors.
    BlockDriver d;

    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (d.processor->createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        d.playAt (0.25 * i);
        pumpMessages();
        editor->removeFromDesktop();
        // Must come before the editor is destroyed: it clears the processor's active editor
        // pointer. Otherwise the next createEditorIfNeeded would hand back the deleted editor.
        d.processor->editorBeingDeleted (editor.get());
        editor.reset();

        // what the closed editor left queued runs now, and the processor plays on
        pumpMessages();
        d.playAt (0.25 * i + 0.125);
    }

    EXPECT_EQ (d.processor->getActiveEditor(), nullptr);
}

TEST (KadroAudioProcessorEditor, GesturesWhileTheAudioThreadPlays)
{
    EditorHarness h;
    auto& processor = h.processor();
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    // Plays blocks back to back without sleeping, so that processing overlaps the gestures below
    // as often as possible. The play head and both buffers live on this thread's stack and are
    // touched from here alone.
    std::thread audio ([&]
    {
        FakePlayHead head;
        processor.setPlayHead (&head);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        // Reserves the space up front; clear() keeps it, so the loop does not have to allocate for
        // small blocks of events.
        midi.ensureSize (4096);
        double beat = 0.0;

        while (! done.load())
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            info.setPpqPosition (beat);
            head.position = info;
            midi.clear();
            processor.processBlock (buffer, midi);
            // 120 bpm is 2 beats a second, so 64 samples at 48 kHz advance about 0.00267 beats, or
            // 375 blocks to the beat.
            beat += 64.0 * 2.0 / 48000.0;
            blocks.fetch_add (1);
        }

        // The head dies with this lambda, so the processor has to let go of it first.
        processor.setPlayHead (nullptr);
    });

    // two library patterns after the first slot, so slot selection loads patterns while it plays
    auto& commands = h.editor->getChainCommands();
    commands.applyBrowserPattern (5, ChainCommands::appendTarget);
    commands.applyBrowserPattern (7, ChainCommands::appendTarget);
    const int slots = processor.patternEngine.getActiveSectionPatternCount();
    ASSERT_GE (slots, 2);

    auto& knob = h.editor->getKnob ("humanize");
    // The different periods mix the gestures: a right click every third round, a slot change in
    // rounds 3, 7, 11 and so on, an undo in rounds 4, 9, 14 and 19. Round 19 does both, so an undo
    // directly follows a slot change.
    for (int round = 0; round < 24; ++round)
    {
        h.clickCell (round % 6, round % 16, juce::ModifierKeys (round % 3 == 0 ? juce::ModifierKeys::rightButtonModifier
                                                                                 : juce::ModifierKeys::leftButtonModifier));
        h.wheel (h.grid(), h.cell (round % 6, (round + 3) % 16), 0.1f);
        knob.setValue ((round % 10) / 10.0, juce::sendNotificationSync);

        if (round % 4 == 3)
            commands.slotClicked ((round / 4) % slots);
        if (round % 5 == 4)
            h.editor->undo();

        h.pumpPending (10);
    }

    // Waits for ten more blocks so that the audio thread also plays what the last gestures left
    // behind. The thread is joined before the locals it captured by reference go out of scope.
    const int target = blocks.load() + 10;
    h.pumpUntil ([&] { return blocks.load() >= target; });
    done = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}

TEST (KadroAudioProcessorEditor, TextComesFromTheEmbeddedFonts)
{
    const auto font = EmbeddedFonts::font (20.0f, true);
    EXPECT_EQ (font.getTypefaceName(), "DejaVu Sans");
    EXPECT_GT (font.getStringWidthFloat ("Kadro"), 10.0f);
    EXPECT_EQ (EmbeddedFonts::regular()->getName(), "DejaVu Sans");
}


// The editor takes the theme stored in settings.json and recolours itself when another
// instance changes it; its accent is teal (or the family's stand-in for teal).
TEST (KadroAudioProcessorEditor, FollowsTheStoredThemeAndRecoloursItsControls)
{
    EditorHarness h;
    using namespace ostrel::theme;
    EXPECT_EQ (current().variant, 0);
    EXPECT_EQ (current().accent, current().teal);

    // A second store on the same settings plays the part of the other instance; the editor has to
    // notice the saved choice by itself, hence the pumping.
    ostrel::SettingsStore settings ("OSTREL/Kadro");
    ASSERT_TRUE (ostrel::saveThemeChoice (settings, { 1, ThemeMode::light }));   // Alucard: teal is drawn from sky
    ASSERT_TRUE (h.pumpUntil ([] { return current().variant == 3; }));

    const auto& t = current();
    EXPECT_EQ (t.accent, t.sky);
    auto& kit = h.editor->getKitButton();
    EXPECT_EQ (kit.findColour (juce::TextButton::buttonColourId), t.surface1);
    // The label colour is the theme's text adjusted to a contrast of at least 4.5 against the
    // button's own surface, so it need not equal t.text.
    EXPECT_EQ (kit.findColour (juce::TextButton::textColourOffId), ensureContrast (t.text, t.surface1, 4.5f));
    EXPECT_EQ (h.editor->getKnob ("humanize").findColour (juce::Slider::thumbColourId), t.accent);
    EXPECT_EQ (h.editor->getLookAndFeel().findColour (juce::PopupMenu::textColourId), t.text);

    // The brand title sits in the header, as wide as its text needs.
    const auto title = h.editor->getBrandTitle().getBounds();
    EXPECT_TRUE (h.editor->getBrandTitle().isVisible());
    EXPECT_EQ (title.getPosition(), juce::Point<int> (10, 10));
    EXPECT_EQ (title.getHeight(), 30);
    EXPECT_EQ (title.getWidth(), juce::roundToInt (brandTitleWidth (30.0f, "Kadro")) + 2);

    // Puts the process-wide theme back for the tests that run after this one.
    setCurrent ({ 0, ThemeMode::dark }, true);
}

TEST (KadroAudioProcessorEditor, BrandFontsNeverGoBelowTheirEightPixelBase)
{
    // The product font is 0.72 of the title height but at least 8: height 30 gives 21.6, while 10
    // would give 7.2 and is raised. The other two sizes derive from the product size after that
    // limit, so at height 5 the maker is 8 * 0.66 = 5.28.
    const struct { float height, product; } cases[] = { { 10.0f, 8.0f }, { 5.0f, 8.0f }, { 30.0f, 21.6f } };

    for (const auto& c : cases)
    {
        const auto fonts = makeBrandFonts (c.height);
        EXPECT_FLOAT_EQ (fonts.product.getHeight(), c.product) << c.height;
        EXPECT_FLOAT_EQ (fonts.maker.getHeight(), c.product * 0.66f) << c.height;
        EXPECT_FLOAT_EQ (fonts.separator.getHeight(), c.product * 0.95f) << c.height;
        EXPECT_TRUE (fonts.product.isBold() && fonts.maker.isBold() && ! fonts.separator.isBold());
        EXPECT_FLOAT_EQ (fonts.maker.getExtraKerningFactor(), 0.3f);
    }
}
