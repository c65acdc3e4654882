#include "data/SectionsJson.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/PatternJson.h"
#include "kit/platform/SafeJson.h"
#include "core/model/StepRowNotation.h"

namespace
{
const juce::Identifier activeSectionIndexKey ("activeSectionIndex");
const juce::Identifier sectionPlaybackModeKey ("sectionPlaybackMode");
const juce::Identifier sectionsKey ("sections");
const juce::Identifier nameKey ("name");
const juce::Identifier repeatCountKey ("repeatCount");
const juce::Identifier speedKey ("speed");
const juce::Identifier humanizeKey ("humanize");
const juce::Identifier driftKey ("drift");
const juce::Identifier chaosKey ("chaos");
const juce::Identifier sequenceKey ("sequence");
const juce::Identifier instrumentsKey ("instruments");
const juce::Identifier probabilitiesKey ("probabilities");

constexpr int maxPatternsPerChain = 16;

juce::var newObject()   { return juce::var (new juce::DynamicObject()); }

// Feel values travel as whole percents; NaN and infinities count as 0.
int feelPercent (float value)
{
    const float unit = std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
    return std::clamp ((int) std::round (unit * 100.0f), 0, 100);
}

juce::String playbackModeName (int mode)
{
    return mode == SongMode::SectionedProject::advanceSections ? "advanceSections" : "loopSection";
}

// The keys shared by the portable project and the sections document, up to "sequence".
juce::var sectionHead (const SongMode::Section& section)
{
    auto object = newObject();
    auto* o = object.getDynamicObject();

    o->setProperty (nameKey, section.name);
    if (section.repeatCount != 1)
        o->setProperty (repeatCountKey, section.repeatCount);
    o->setProperty (speedKey, std::clamp (section.speedIndex, 0, 4));
    o->setProperty (humanizeKey, feelPercent (section.humanize));
    o->setProperty (driftKey, feelPercent (section.drift));
    o->setProperty (chaosKey, feelPercent (section.chaos));

    return object;
}

juce::var portablePattern (const Kadro::PatternData& pattern)
{
    auto object = newObject();
    auto* o = object.getDynamicObject();

    o->setProperty (nameKey, pattern.name);
    if (pattern.repeatCount != 1)
        o->setProperty (repeatCountKey, pattern.repeatCount);

    auto instruments = newObject();
    for (const auto& [row, text] : pattern.instruments)
        if (const auto key = instrumentRowKey (row); key.isNotEmpty())
            instruments.getDynamicObject()->setProperty (key, text);

    if (instruments.getDynamicObject()->getProperties().isEmpty())
        instruments.getDynamicObject()->setProperty ("BD", juce::String::repeatedString (".", 16));

    o->setProperty (instrumentsKey, instruments);

    if (! pattern.probabilities.empty())
        o->setProperty (probabilitiesKey, pattern.toJson (false).getProperty (probabilitiesKey, {}));

    return object;
}

juce::var patternArray (const std::vector<Kadro::PatternData>& patterns, bool includeRouting)
{
    juce::Array<juce::var> array;
    for (const auto& pattern : patterns)
        array.add (pattern.toJson (includeRouting));
    return array;
}

juce::var projectObject (const SongMode::SectionedProject& project, int activeIndex, bool portable, bool includeRouting)
{
    juce::Array<juce::var> sections;

    for (const auto& section : project.sections)
    {
        auto object = sectionHead (section);

        if (portable)
        {
            juce::Array<juce::var> sequence;
            for (const auto& pattern : section.sequence)
                sequence.add (portablePattern (pattern));
            object.getDynamicObject()->setProperty (sequenceKey, sequence);
        }
        else
        {
            object.getDynamicObject()->setProperty (sequenceKey, patternArray (section.sequence, includeRouting));
        }

        sections.add (object);
    }

    auto root = newObject();
    root.getDynamicObject()->setProperty (activeSectionIndexKey, activeIndex);
    root.getDynamicObject()->setProperty (sectionPlaybackModeKey, playbackModeName (project.sectionPlaybackMode));
    root.getDynamicObject()->setProperty (sectionsKey, sections);
    return root;
}

juce::String documentText (const juce::var& document)
{
    return SafeJson::toJsonText (document, true, 15);
}

bool parseRoot (const juce::String& text, juce::var& root, juce::String& error)
{
    if (SafeJson::parse (text, root).failed() || root.isVoid())
    {
        error = "Invalid JSON syntax.";
        return false;
    }

    if (root.getDynamicObject() == nullptr)
    {
        error = "Root JSON must be an object.";
        return false;
    }

    return true;
}

/** The chain entries of a section or sequence array, first 16 only; false with error set
    at the first element that is refused. */
bool readPatternObjects (const juce::Array<juce::var>& elements, const juce::String& notAnObjectMessage,
                         std::vector<Kadro::PatternData>& patterns, juce::String& error)
{
    const int count = std::min (elements.size(), maxPatternsPerChain);

    for (int i = 0; i < count; ++i)
    {
        const auto& element = elements.getReference (i);

        if (element.getDynamicObject() == nullptr)
        {
            error = notAnObjectMessage;
            return false;
        }

        int repeatCount = 1;
        if (! parseRepeatCount (element.getProperty (repeatCountKey, {}), repeatCount))
        {
            error = "Pattern repeatCount must be an integer from 1 to 8.";
            return false;
        }

        if (const auto chances = validatePatternProbabilities (element); chances.failed())
        {
            error = chances.getErrorMessage();
            return false;
        }

        patterns.push_back (parsePatternJson (element));
    }

    return true;
}

bool readSection (const juce::var& element, int index, SongMode::Section& section, juce::String& error)
{
    if (element.getDynamicObject() == nullptr)
    {
        error = "Sections array must contain objects.";
        return false;
    }

    section = {};

    if (! parseRepeatCount (element.getProperty (repeatCountKey, {}), section.repeatCount))
    {
        error = "Section repeatCount must be an integer from 1 to 8.";
        return false;
    }

    section.name = SafeJson::toText (element.getProperty (nameKey, {})).trim();
    if (section.name.isEmpty())
        section.name = "Section " + juce::String (index + 1);

    // Clamped as doubles first, so a huge or negative number never reaches an int cast.
    if (const auto speed = element.getProperty (speedKey, {}); ! speed.isVoid())
        section.speedIndex = (int) std::round (std::clamp (SafeJson::getFiniteDouble (speed, 2.0), 0.0, 4.0));

    const auto readFeel = [&element] (const juce::Identifier& key)
    {
        return (float) std::clamp (SafeJson::getFiniteDouble (element.getProperty (key, {}), 0.0) / 100.0, 0.0, 1.0);
    };

    section.humanize = readFeel (humanizeKey);
    section.drift = readFeel (driftKey);
    section.chaos = readFeel (chaosKey);

    const auto* sequence = element.getProperty (sequenceKey, {}).getArray();
    if (sequence == nullptr)
    {
        error = "Section sequence must be an array.";
        return false;
    }

    return readPatternObjects (*sequence, "Section sequence must contain pattern objects.", section.sequence, error);
}
} // namespace

juce::var portableProjectToJson (const SongMode::SectionedProject& project)
{
    return projectObject (project, activeSectionIndexOf (project), true, false);
}

juce::String SongMode::SectionedProject::toJsonText (bool includeRouting) const
{
    return documentText (projectObject (*this, activeSectionIndex, false, includeRouting));
}

juce::String SongMode::SongChain::toJsonText (bool includeRouting) const
{
    auto root = newObject();
    root.getDynamicObject()->setProperty (sequenceKey, patternArray (patterns, includeRouting));
    return documentText (root);
}

bool parseSectionPlaybackMode (const juce::var& value, int& out)
{
    if (value.isVoid())
    {
        out = SongMode::SectionedProject::loopSection;
        return true;
    }

    if (! value.isString())
        return false;

    if (value.toString() == "loopSection")
    {
        out = SongMode::SectionedProject::loopSection;
        return true;
    }

    if (value.toString() == "advanceSections")
    {
        out = SongMode::SectionedProject::advanceSections;
        return true;
    }

    return false;
}

bool parseSectionsJson (SongMode::SectionedProject& out, const juce::String& text, juce::String& error)
{
    juce::var root;
    if (! parseRoot (text, root, error))
        return false;

    SongMode::SectionedProject project;

    if (! parseSectionPlaybackMode (root.getProperty (sectionPlaybackModeKey, {}), project.sectionPlaybackMode))
    {
        error = "Unknown sectionPlaybackMode.";
        return false;
    }

    const auto* sections = root.getProperty (sectionsKey, {}).getArray();
    if (sections == nullptr)
    {
        error = "Missing or invalid 'sections' array.";
        return false;
    }

    for (int i = 0; i < sections->size(); ++i)
    {
        SongMode::Section section;
        if (! readSection (sections->getReference (i), i, section, error))
            return false;

        project.sections.push_back (std::move (section));
    }

    project.activeSectionIndex = SafeJson::getIntClamped (root.getProperty (activeSectionIndexKey, {}),
                                                          std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max(), 0);
    sanitizeProject (project);

    out = std::move (project);
    return true;
}

bool parseSequenceJson (SongMode::SongChain& out, const juce::String& text, juce::String& error)
{
    juce::var root;
    if (! parseRoot (text, root, error))
        return false;

    const auto* sequence = root.getProperty (sequenceKey, {}).getArray();
    if (sequence == nullptr)
    {
        error = "Missing or invalid 'sequence' array.";
        return false;
    }

    std::vector<Kadro::PatternData> patterns;
    if (! readPatternObjects (*sequence, "Sequence array must contain full pattern objects.", patterns, error))
        return false;

    out.patterns = std::move (patterns);
    return true;
}
