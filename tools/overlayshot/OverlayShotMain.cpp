// Writes PNG pictures of the kit overlay for a person to look at: the library, the library
// with a status line and a user kit selected, the editing view of a kit, the same while a
// sound is being added with a note hovered and input notes lit, after a removal, and in the
// light theme.
//
// Usage: KadroOverlayShot <output folder>   (run under xvfb-run when there is no display)
// The plug-in's per-user folder is a temporary one, so the user's own kits are never read.

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/model/InstrumentRow.h"
#include "core/KadroAudioProcessor.h"
#include "data/DeviceProfileLibrary.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/UserAppData.h"
#include "overlays/DeviceProfileOverlay.h"
#include "kit/theme/Theme.h"
#include "overlays/KitAuditionKeyboard.h"
#include "overlays/KitOverlayHooks.h"

namespace
{
    void saveUserKit (const juce::String& id, const juce::String& name)
    {
        DeviceProfiles::DeviceProfile kit;
        kit.id = id;
        kit.name = name;
        kit.isFactory = false;
        for (int row = 0; row < numInstrumentRows; ++row)
            kit.instruments[row] = { { { 36 + row, "Sound " + juce::String (row + 1), true } }, 0, 10 };
        DeviceProfileLibrary().saveUserProfile (kit, {});
    }

    bool write (juce::Component& c, const juce::File& file)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds());
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
            return false;
        juce::PNGImageFormat png;
        const bool ok = png.writeImageToStream (image, out);
        std::printf ("%s %s\n", ok ? "wrote" : "could not write", file.getFullPathName().toRawUTF8());
        return ok;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    out.createDirectory();

    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kadro-overlay-shot-" + juce::Uuid().toString());
    base.createDirectory();
    ostrel::setUserAppDataBaseForTesting (base);
    ostrel::NamedLock::setLockFolderForTesting (base.getChildFile ("locks"));
    saveUserKit ("user_attic", "Attic Kit");
    saveUserKit ("user_basement", "Basement 808 with a rather long name that does not fit");

    bool ok = true;
    {
        KadroAudioProcessor processor;
        juce::Component canvas;
        canvas.setSize (960, 518);
        DeviceProfileOverlay overlay (makeKitOverlayHooks (processor));
        canvas.addChildComponent (overlay);
        overlay.setBounds (canvas.getLocalBounds());

        overlay.showLibrary();
        ok = write (canvas, out.getChildFile ("kit-library.png")) && ok;

        overlay.setStartupFavorite ("tr8s");
        overlay.selectKit ("user_basement");
        overlay.getBrowser().scrollToSelected();
        ok = write (canvas, out.getChildFile ("kit-library-status.png")) && ok;

        overlay.requestKitSwitch ("tr8s", true);
        ok = write (canvas, out.getChildFile ("kit-editing.png")) && ok;

        // Drum 1 selected, adding a sound, a shared note hovered and two input notes lit.
        overlay.selectRow (2);
        overlay.beginAddSound();
        overlay.handleKeyHover (43);
        overlay.getKeyboard().lit[38] = overlay.getKeyboard().lit[60] = true;
        ok = write (canvas, out.getChildFile ("kit-editing-capture.png")) && ok;

        overlay.cancelCapture (false);
        overlay.handleKeyHover (-1);
        overlay.removeSound (1);
        ok = write (canvas, out.getChildFile ("kit-editing-status.png")) && ok;

        ostrel::theme::setCurrent ({ 0, ostrel::theme::ThemeMode::light }, true);
        overlay.sendLookAndFeelChange();
        overlay.handleKeyHover (47);
        ok = write (canvas, out.getChildFile ("kit-editing-light.png")) && ok;
        ostrel::theme::setCurrent ({ 0, ostrel::theme::ThemeMode::dark }, true);
    }

    ostrel::setUserAppDataBaseForTesting ({});
    ostrel::NamedLock::setLockFolderForTesting ({});
    base.deleteRecursively (false);
    return ok ? 0 : 1;
}
