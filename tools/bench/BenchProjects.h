#pragma once

#include "core/model/PatternData.h"
#include "core/model/SongMode.h"
#include "core/model/InstrumentRow.h"

/** The heaviest project the editor can make: 32 sections of 16 patterns, each pattern six
    rows of 32 steps, every step a ratchet of 9 with chance 95; every section at 1/32 with
    humanize, drift and chaos at 1, advancing through the sections. */
namespace BenchProjects
{
    inline Kadro::PatternData densestPattern (int number)
    {
        Kadro::PatternData pattern;
        pattern.name = "Densest " + juce::String (number);
        pattern.section = "Bench";

        for (int row = 0; row < numInstrumentRows; ++row)
        {
            pattern.instruments[row] = juce::String::repeatedString ("9", maxStepsPerRow);
            pattern.probabilities[row] = std::vector<int> ((size_t) maxStepsPerRow, 95);
        }

        return pattern;
    }

    inline SongMode::SectionedProject worstProject()
    {
        SongMode::SectionedProject project;

        for (int s = 0; s < 32; ++s)
        {
            SongMode::Section section;
            section.name = "Section " + juce::String (s + 1);
            section.speedIndex = 4;
            section.humanize = section.drift = section.chaos = 1.0f;

            for (int p = 0; p < 16; ++p)
                section.sequence.push_back (densestPattern (s * 16 + p));

            project.sections.push_back (section);
        }

        project.sectionPlaybackMode = SongMode::SectionedProject::advanceSections;
        return project;
    }
}
