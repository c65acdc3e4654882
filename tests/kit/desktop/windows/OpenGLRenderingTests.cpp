#include <gtest/gtest.h>

#include "data/KitTestFolder.h"
#include "kit/ui/OpenGLRendering.h"
#include "support/MessagePump.h"

namespace
{

using ostrel::OpenGLRendering;

/** Keeps JUCE's log lines while it exists. */
struct CapturingLogger : public juce::Logger
{
    CapturingLogger()    { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock lock (mutex);
        lines.add (message);
    }

    int countStartingWith (const juce::String& prefix) const
    {
        const juce::ScopedLock lock (mutex);
        int count = 0;
        for (const auto& line : lines)
            count += line.startsWith (prefix) ? 1 : 0;
        return count;
    }

    juce::CriticalSection mutex;   // the renderer line is written on the GL thread
    juce::StringArray lines;
};

struct OpenGLRenderingTest : public ::testing::Test
{
    KitTestFolder folder;
    ostrel::SettingsStore store { "OSTREL/Kadro" };
    CapturingLogger logger;
    juce::Component window;

    void SetUp() override
    {
        window.setBounds (0, 0, 320, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessagesUntil ([this] { return window.isShowing(); }, 5000);
    }

    bool waitForRendererLines (int count)
    {
        return pumpMessagesUntil ([&] { return logger.countStartingWith ("OpenGL renderer: ") >= count; }, 30000);
    }
};

TEST_F (OpenGLRenderingTest, SwitchingOnAttachesAndLogsTheRendererOncePerSwitch)
{
    OpenGLRendering rendering (window, "OSTREL/Kadro");
    window.addChildComponent (rendering);
    EXPECT_EQ (rendering.getButtonText(), "OpenGL Off");
    EXPECT_EQ (rendering.getContext(), nullptr);

    rendering.setRenderingEnabled (true, false);
    ASSERT_NE (rendering.getContext(), nullptr);
    EXPECT_TRUE (rendering.isRenderingEnabled());
    EXPECT_EQ (rendering.getButtonText(), "OpenGL On");
    EXPECT_TRUE (store.get ("ui", "openGL").isVoid());   // the start-up choice is never written

    ASSERT_TRUE (waitForRendererLines (1));
    for (int i = 0; i < 20; ++i)
        pumpPendingMessages();
    EXPECT_EQ (logger.countStartingWith ("OpenGL renderer: "), 1);

    rendering.setRenderingEnabled (true, true);   // on again: the same context, no new line
    EXPECT_EQ (store.get ("ui", "openGL"), juce::var (true));

    rendering.setRenderingEnabled (false, true);
    EXPECT_EQ (rendering.getContext(), nullptr);
    EXPECT_EQ (rendering.getButtonText(), "OpenGL Off");
    EXPECT_EQ (store.get ("ui", "openGL"), juce::var (false));

    rendering.setRenderingEnabled (true, false);
    EXPECT_TRUE (waitForRendererLines (2));
}

TEST_F (OpenGLRenderingTest, RepeatedAttachAndDetachAndDestroyingWhileOn)
{
    {
        OpenGLRendering rendering (window, "OSTREL/Kadro");
        for (int round = 0; round < 6; ++round)
        {
            rendering.setRenderingEnabled (true, false);
            pumpPendingMessages();
            window.repaint();
            pumpPendingMessages();
            rendering.setRenderingEnabled (false, false);
        }

        rendering.triggerClick();   // the click action switches and remembers
        pumpMessagesUntil ([&] { return rendering.isRenderingEnabled(); }, 5000);
        EXPECT_EQ (store.get ("ui", "openGL"), juce::var (true));
    }   // destroyed while on: detached first

    window.repaint();
    pumpPendingMessages();
    SUCCEED();
}

TEST_F (OpenGLRenderingTest, AFailedSaveOnlyChangesTheTooltip)
{
    const auto productFolder = store.getSettingsFile().getParentDirectory();
    ASSERT_TRUE (productFolder.getParentDirectory().createDirectory());
    ASSERT_TRUE (productFolder.replaceWithText ("a file where the folder belongs"));

    OpenGLRendering rendering (window, "OSTREL/Kadro");
    rendering.setRenderingEnabled (true, true);
    EXPECT_TRUE (rendering.isRenderingEnabled());
    EXPECT_NE (rendering.getContext(), nullptr);
    EXPECT_EQ (rendering.getTooltip(), "Rendering changed for this window. The preference could not be saved.");

    ASSERT_TRUE (productFolder.deleteFile());
    rendering.setRenderingEnabled (false, true);
    EXPECT_EQ (rendering.getTooltip(), "Use GPU rendering. Click to switch between OpenGL and software rendering. Your choice is remembered.");
}

TEST_F (OpenGLRenderingTest, StartUpChoiceReadsTheStoreAndTheEnvironment)
{
    OpenGLRendering rendering (window, "OSTREL/Kadro");
    unsetenv (OpenGLRendering::environmentVariable);
    EXPECT_FALSE (rendering.readStartUpChoice());

    setenv (OpenGLRendering::environmentVariable, " 1 ", 1);
    EXPECT_TRUE (rendering.readStartUpChoice());

    ASSERT_TRUE (store.set ("ui", "openGL", false));
    EXPECT_FALSE (rendering.readStartUpChoice());
    unsetenv (OpenGLRendering::environmentVariable);
}

} // namespace
