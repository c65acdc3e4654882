// "Follow system" against a real desktop setting: an XSETTINGS daemon (xsettingsd) owns the
// theme name on a display of this program's own (the test runs under its own xvfb-run), and
// switching it between a dark and a light theme name must switch the plug-in's variant
// through JUCE's dark-mode notification, without any settings file change.
//
// The daemon must own the settings before JUCE opens the display: JUCE looks for it only then.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

#include "data/KitTestFolder.h"
#include "support/MessagePump.h"
#include "kit/theme/SystemDarkMode.h"
#include "kit/theme/ThemeAttachment.h"

extern char** environ;

namespace
{

pid_t daemonPid = -1;
juce::File daemonConfig;

void writeThemeName (const char* name)
{
    daemonConfig.replaceWithText ("Net/ThemeName \"" + juce::String (name) + "\"\n");
}

int ignoreXError (Display*, XErrorEvent*)   { return 0; }

/** Whether the daemon catches SIGHUP yet (its mask of caught signals in /proc): it installs
    its handler only after it owns the selection, and a SIGHUP before that ends it. */
bool daemonCatchesHangUps()
{
    std::ifstream status ("/proc/" + std::to_string (daemonPid) + "/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("SigCgt:", 0) == 0)
            return ((std::stoull (line.substr (7), nullptr, 16) >> (SIGHUP - 1)) & 1) != 0;

    return false;
}

/** Starts xsettingsd and waits (bounded) until it owns the XSETTINGS selection and catches
    SIGHUP. */
bool startDaemon()
{
    writeThemeName ("Adwaita-dark");
    const auto path = daemonConfig.getFullPathName().toStdString();
    char arg0[] = "xsettingsd", arg1[] = "-c";
    char* argv[] = { arg0, arg1, const_cast<char*> (path.c_str()), nullptr };

    if (posix_spawnp (&daemonPid, "xsettingsd", nullptr, nullptr, argv, environ) != 0)
        return false;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto selection = XInternAtom (display, "_XSETTINGS_S0", False);
    bool owned = false;

    for (int i = 0; i < 4000 && ! owned; ++i)
    {
        owned = XGetSelectionOwner (display, selection) != None && daemonCatchesHangUps();
        if (! owned)
            juce::Thread::sleep (5);
    }

    XCloseDisplay (display);
    return owned;
}

/** Sends SIGHUP until done() holds, pumping messages in between. The daemon wakes only for a
    SIGHUP that arrives while it waits in select(): one that comes while it is busy is lost.
    Reloading an unchanged file changes no setting, so the extra ones change nothing. */
bool reloadUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 200; ++i)
    {
        if (kill (daemonPid, SIGHUP) != 0)
            return false;

        if (pumpMessagesUntil (done, 100))
            return true;
    }

    return false;
}

void stopDaemon()
{
    if (daemonPid > 0)
    {
        kill (daemonPid, SIGTERM);
        waitpid (daemonPid, nullptr, 0);
    }
}

TEST (FollowSystem, TheDesktopsDarkModeSwitchesTheVariantWithoutAFileChange)
{
    using namespace ostrel;
    KitTestFolder folder;
    SettingsStore store ("OSTREL/Kadro");
    ASSERT_TRUE (saveThemeChoice (store, { 2, theme::ThemeMode::system }));
    const auto fileText = store.getSettingsFile().loadFileAsString();

    juce::Component editor;
    ThemeAttachment attachment (editor, "OSTREL/Kadro");
    EXPECT_TRUE (theme::systemIsDark());
    EXPECT_EQ (theme::current().variant, 4);

    int changes = 0;
    attachment.onThemeChanged = [&] { ++changes; };

    writeThemeName ("Adwaita");
    EXPECT_TRUE (reloadUntil ([] { return theme::current().variant == 5; }));
    EXPECT_FALSE (theme::systemIsDark());
    EXPECT_EQ (changes, 1);

    writeThemeName ("HighContrast-black");
    EXPECT_TRUE (reloadUntil ([] { return theme::current().variant == 4; }));
    EXPECT_EQ (changes, 2);

    // A fixed mode ignores the desktop.
    theme::setCurrent ({ 2, theme::ThemeMode::light }, theme::systemIsDark());
    writeThemeName ("Adwaita");
    EXPECT_TRUE (reloadUntil ([] { return ! theme::systemIsDark(); }));
    EXPECT_EQ (theme::current().variant, 5);

    EXPECT_EQ (store.getSettingsFile().loadFileAsString(), fileText);
}

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto folder = juce::File::createTempFile ("kadro-xsettings");
    folder.createDirectory();
    daemonConfig = folder.getChildFile ("xsettingsd.conf");

    if (! startDaemon())
    {
        std::fprintf (stderr, "xsettingsd did not start (install it: tools/setup.sh)\n");
        stopDaemon();
        folder.deleteRecursively();
        return 1;
    }

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        XSetErrorHandler (ignoreXError);
        result = RUN_ALL_TESTS();
    }

    stopDaemon();
    folder.deleteRecursively();
    return result;
}
