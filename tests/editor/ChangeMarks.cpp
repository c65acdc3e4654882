#include "ChangeMarks.h"

#include <algorithm>
#include <vector>

#include "core/KadroAudioProcessor.h"
#include "core/PatternComparisons.h"
#include "editor/KadroAudioProcessorEditor.h"

namespace
{
    juce::String stepList (uint32_t mask)
    {
        juce::StringArray steps;
        for (int s = 0; s < maxStepsPerRow; ++s)
            if (PatternGridView::has (mask, s))
                steps.add (juce::String (s));
        return steps.joinIntoString (",");
    }

    KadroAudioProcessor& processorOf (KadroAudioProcessorEditor& editor)
    {
        return static_cast<KadroAudioProcessor&> (editor.processor);
    }

    bool sounds (const StepRow& row, int step, bool withinLength)
    {
        return (! withinLength || step < std::min (row.length, maxStepsPerRow)) && row.velocity[(size_t) step] >= 1;
    }
}

std::string gridMarks (KadroAudioProcessorEditor& editor, int row)
{
    const auto view = processorOf (editor).patternEngine.getGridView().rows[(size_t) row];
    juce::String text;
    if (view.added != 0)
        text << "added " << stepList (view.added);
    if (view.removed != 0)
        text << (text.isEmpty() ? "" : " ") << "removed " << stepList (view.removed);
    // an added or removed step counts as changed too: named once
    if (const auto changed = view.changed & ~(view.added | view.removed); changed != 0)
        text << (text.isEmpty() ? "" : " ") << "changed " << stepList (changed);
    return text.isEmpty() ? "none" : text.toStdString();
}

::testing::AssertionResult marksShowWhatRevertWouldChange (KadroAudioProcessorEditor& editor)
{
    auto& p = processorOf (editor);
    auto& engine = p.patternEngine;
    const auto& baseline = editor.getEditSession().editBaseline;
    const auto& dots = editor.getSongRow().getModifiedSlots();
    const bool fill = engine.isChaoticFillOn();

    if (! p.projectDirty || ! baseline.has_value())
    {
        if (! dots.empty())
            return ::testing::AssertionFailure() << "no edit is open, but " << dots.size() << " tiles carry the change dot";
        if (! fill)
            for (int r = 0; r < numInstrumentRows; ++r)
                if (const auto marks = gridMarks (editor, r); marks != "none")
                    return ::testing::AssertionFailure() << "no edit is open, but row " << r << " shows " << marks;
        return ::testing::AssertionSuccess();
    }

    const auto project = engine.getProject();
    const int a = activeSectionIndexOf (project);
    if (a < 0)
        return ::testing::AssertionFailure() << "the project has no section";

    // the dots: the shown section's tiles whose pattern Revert would change
    const auto& chain = project.sections[(size_t) a].sequence;
    const int selected = p.selectedSongSlotIndex;
    std::vector<int> expected;
    const bool sectionKept = a < (int) baseline->sections.size();
    const auto& before = sectionKept ? baseline->sections[(size_t) a].sequence : chain;

    for (int i = 0; i < (int) chain.size(); ++i)
        if (! sectionKept || i >= (int) before.size() || ! patternsEquivalent (before[(size_t) i], chain[(size_t) i], engine))
            expected.push_back (i);
    // a shorter chain whose remaining tiles are all unchanged marks the shown one
    if (expected.empty() && before.size() != chain.size() && selected >= 0 && selected < (int) chain.size())
        expected.push_back (selected);

    if (dots != expected)
    {
        juce::StringArray shown, wanted;
        for (const int i : dots)     shown.add (juce::String (i));
        for (const int i : expected) wanted.add (juce::String (i));
        return ::testing::AssertionFailure() << "the change dots stand on tiles [" << shown.joinIntoString (",")
                                             << "], the tiles that differ from the baseline are [" << wanted.joinIntoString (",") << "]";
    }

    if (fill)
        return ::testing::AssertionSuccess();

    // the grid: the shown pattern's steps against the baseline's same pattern; a pattern
    // the baseline lacks has nothing to go back to (its tile carries the dot)
    const auto live = engine.getLivePattern();
    const auto counterpart = baselinePatternFor (*baseline, a, selected, live);
    if (! counterpart.has_value())
    {
        if (selected >= 0 && selected < (int) chain.size() && ! std::binary_search (dots.begin(), dots.end(), selected))
            return ::testing::AssertionFailure() << "the shown pattern is new to the edit, but its tile carries no dot";
        return ::testing::AssertionSuccess();
    }

    const auto view = engine.getGridView();
    for (int r = 0; r < numInstrumentRows; ++r)
    {
        const auto& shown = view.rows[(size_t) r];
        const bool kept = counterpart->instruments.count (r) > 0;
        const auto then = patternRowSteps (*counterpart, r);
        uint32_t added = 0, removed = 0;

        for (int s = 0; s < maxStepsPerRow; ++s)
        {
            const bool was = kept && sounds (then, s, true);
            if (shown.present && sounds (shown.steps, s, true) && ! was)
                added |= 1u << s;
            if (was && ! (shown.present && sounds (shown.steps, s, false)))
                removed |= 1u << s;
        }

        if (shown.added != added || shown.removed != removed)
            return ::testing::AssertionFailure() << "row " << r << " marks added [" << stepList (shown.added) << "] removed ["
                                                 << stepList (shown.removed) << "], but against the baseline it has added ["
                                                 << stepList (added) << "] removed [" << stepList (removed) << "]";
    }

    return ::testing::AssertionSuccess();
}
