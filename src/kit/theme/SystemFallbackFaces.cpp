/*
 * Finds an installed font for a character through fontconfig and keeps its typeface in a numbered
 * slot. A lookup goes from the character and weight to a remembered answer, or else to a font
 * file, and from the file to a slot, so many characters can share one loaded face. All of this
 * state lives in a single registry behind one mutex. Callers first get a slot number, then
 * exchange it for the face.
 */
#include "kit/theme/SystemFallbackFaces.h"

#include <map>
#include <mutex>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace ostrel::SystemFallbackFaces
{

namespace
{
    struct Registry : private juce::DeletedAtShutdown
    {
        Registry() : config (FcInitLoadConfigAndFonts()) {}

        ~Registry() override
        {
            if (config != nullptr)
                FcConfigDestroy (config);

            clearSingletonInstance();
        }

        // Holds the lock through the font search and the file load, so two threads asking for the
        // same character do the work once. The helpers below run under that lock and must not call
        // slotFor or face, because the mutex is not recursive.
        int slotFor (juce::juce_wchar character, bool bold)
        {
            const std::scoped_lock lock (mutex);
            const auto key = std::make_pair ((juce::uint32) character, bold);

            if (const auto known = answers.find (key); known != answers.end())
                return known->second;

            const int slot = slotForFile (findFile (character, bold));
            // A -1 is stored too, so a character without a usable font costs one search, not one
            // for each time it is drawn.
            answers[key] = slot;
            return slot;
        }

        // Returns a copy made under the lock, since a later push_back may move the vector's
        // elements.
        Face face (int slot)
        {
            const std::scoped_lock lock (mutex);
            return juce::isPositiveAndBelow (slot, (int) faces.size()) ? faces[(size_t) slot] : Face {};
        }

        // The false lets getInstance create a new registry after this one has been deleted.
        JUCE_DECLARE_SINGLETON (Registry, false)

    private:
        /** The best-ranked outline font holding the character, as its file; "" when none. */
        juce::String findFile (juce::juce_wchar character, bool bold) const
        {
            if (config == nullptr)
                return {};

            auto* pattern = FcPatternCreate();
            auto* wanted = FcCharSetCreate();
            FcCharSetAddChar (wanted, (FcChar32) character);
            FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
            // The weight only ranks the fonts and excludes none, so a bold request can still end
            // at a regular font when no bold one holds the character.
            FcPatternAddInteger (pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
            // Both substitutions must come before the sort: they apply the user's font
            // configuration and fill in the defaults that matching relies on.
            FcConfigSubstitute (config, pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);

            FcResult result = FcResultNoMatch;
            // FcFalse turns trimming off. Trimming drops fonts that add no characters to those
            // ranked above them, yet the one above may be rejected by the tests below.
            auto* fonts = FcFontSort (config, pattern, FcFalse, nullptr, &result);
            juce::String found;

            for (int i = 0; fonts != nullptr && i < fonts->nfont && found.isEmpty(); ++i)
            {
                auto* font = fonts->fonts[i];
                FcCharSet* has = nullptr;
                FcBool outline = FcFalse, colour = FcFalse;
                FcChar8* file = nullptr;
                int index = 0;

                // JUCE reads the first face of a file, and draws outlines only
                if (FcPatternGetCharSet (font, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar (has, (FcChar32) character)
                    && FcPatternGetBool (font, FC_OUTLINE, 0, &outline) == FcResultMatch && outline
                    && ! (FcPatternGetBool (font, FC_COLOR, 0, &colour) == FcResultMatch && colour)
                    && FcPatternGetInteger (font, FC_INDEX, 0, &index) == FcResultMatch && index == 0
                    && FcPatternGetString (font, FC_FILE, 0, &file) == FcResultMatch)
                    found = juce::String::fromUTF8 (reinterpret_cast<const char*> (file));
            }

            // The charset and file pointers read above belong to the font patterns, so the path
            // had to be copied into found before the set is destroyed.
            if (fonts != nullptr)
                FcFontSetDestroy (fonts);
            FcCharSetDestroy (wanted);
            FcPatternDestroy (pattern);
            return found;
        }

        int slotForFile (const juce::String& path)
        {
            if (path.isEmpty())
                return -1;

            if (const auto known = slots.find (path); known != slots.end())
                return known->second;

            juce::MemoryBlock data;
            Face face;

            if ((int) faces.size() < maxSlots && juce::File (path).loadFileAsData (data) && data.getSize() > 0)
                face = { juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()), emOf (data.getData(), data.getSize()) };

            // The slot is the index the face is about to get. Faces are only appended, so a slot
            // number given out earlier keeps its meaning. A full table, an unreadable file or a
            // rejected font gives -1, which is remembered for the path as well.
            const int slot = face.typeface != nullptr ? (int) faces.size() : -1;
            if (face.typeface != nullptr)
                faces.push_back (face);

            slots[path] = slot;
            return slot;
        }

        FcConfig* config = nullptr;
        std::mutex mutex;
        std::map<std::pair<juce::uint32, bool>, int> answers;
        std::map<juce::String, int> slots;
        std::vector<Face> faces;
    };

    JUCE_IMPLEMENT_SINGLETON (Registry)
}

int slotFor (juce::juce_wchar character, bool bold)
{
    return Registry::getInstance()->slotFor (character, bold);
}

Face face (int slot)
{
    return Registry::getInstance()->face (slot);
}

// Divides the units per em by ascender minus descender, where the descender is normally negative.
// With 1000 units per em, an ascender of 1000 and a descender of -250, the height is 1250 and the
// result 0.8.
float emOf (const void* data, size_t size)
{
    FT_Library library = nullptr;
    float em = 1.0f;

    if (FT_Init_FreeType (&library) != 0)
        return em;

    FT_Face ftFace = nullptr;

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &ftFace) == 0)
    {
        // JUCE scales a FreeType face's outlines by 1 / (ascender - descender)
        if (const auto height = ftFace->ascender - ftFace->descender; height > 0 && ftFace->units_per_EM > 0)
            em = (float) ftFace->units_per_EM / (float) height;

        FT_Done_Face (ftFace);
    }

    FT_Done_FreeType (library);
    return em;
}

} // namespace ostrel::SystemFallbackFaces
