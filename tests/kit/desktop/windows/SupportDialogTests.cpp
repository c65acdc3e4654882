/*
 * Drives the support form through a window with clicks and key presses, and checks its layout, its
 * input checks, the request it sends and the ways it closes. OpenForm joins a dialog holding valid
 * input to its window, so a test changes just the field it is about. A local HTTP server stands in
 * for the service and records requests, so that the text on the form can be compared with what
 * went out. Results reach the form while messages are pumped, so a test waits for a status or a
 * request before it checks the outcome.
 */
#include <gtest/gtest.h>

#include "DialogWindow.h"
#include "kit/theme/Theme.h"
#include "kit/ui/SupportDialog.h"
#include "support/LocalHttpServer.h"

using ostrel::SupportDialog;

namespace
{
    SupportDialog::Config configFor (const juce::String& endpoint, const juce::String& daw = "Ardour")
    {
        SupportDialog::Config c;
        c.productId = "kadro";
        c.productName = "Kadro";
        c.version = "1.3.8";
        c.pluginFormat = "VST3";
        c.includeProjectLabel = "Include current project JSON";
        c.endpointUrl = endpoint;
        // Captures the name by value, because the dialog calls this long after the argument has
        // gone.
        c.dawName = [daw] { return daw; };
        return c;
    }

    /** The form opened in a window, filled with a valid address and description. */
    struct OpenForm
    {
        // The window refers to the dialog, so the dialog is declared first and destroyed last. The
        // spaces around the address are deliberate: the body checked later must carry it without
        // them.
        explicit OpenForm (const juce::String& endpoint, const juce::String& daw = "Ardour")
            : dialog (configFor (endpoint, daw)), window (dialog)
        {
            dialog.onClose = [this] { ++closes; };
            dialog.open ("  drummer@example.org ");
            dialog.getDescriptionEditor().setText ("The hats stop after bar 4.");
        }

        // Compares the whole text, so "Message sent." does not match a status that also carries a
        // reference.
        bool waitForStatus (const juce::String& text)
        {
            return pumpMessagesUntil ([&] { return dialog.getStatusText() == text; }, 15000);
        }

        SupportDialog dialog;
        DialogWindow window;
        // Counts onClose calls, so a test can tell one close from a repeated one.
        int closes = 0;
    };

    // Keeps a request in flight for as long as a test needs to cancel it or destroy the form.
    const char* const hangingRoutes = R"({ "/hang": { "hang": true } })";
}

TEST (SupportDialog, LaysOutTheCardOnTheEditorCanvas)
{
    SupportDialog dialog (configFor ({}));
    DialogWindow window (dialog);
    dialog.open ({});

    // The card is centred on 960 by 518: 220 + 520 + 220 across and 102 + 314 + 102 down. Its
    // contents keep 16 from the sides, so the email field is 520 - 32 = 488 wide and Send ends at
    // 608 + 116 = 724, which is 740 - 16.
    EXPECT_EQ (dialog.getCardBounds(), juce::Rectangle<int> (220, 102, 520, 314));
    EXPECT_EQ (dialog.getReplyEmailEditor().getBounds(), juce::Rectangle<int> (236, 165, 488, 25));
    EXPECT_EQ (dialog.getSendButton().getBounds(), juce::Rectangle<int> (608, 380, 116, 30));
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (524, 380, 76, 30));

    // the editor behind, dimmed, shows through the margin
    EXPECT_TRUE (dialog.hasBackdrop());
    EXPECT_TRUE (dialog.isOpaque());
    EXPECT_TRUE (dialog.getReplyEmailEditor().hasKeyboardFocus (false));
    // The corner lies well outside the card, so the snapshot holds nothing but backdrop.
    const auto pixel = dialog.createComponentSnapshot ({ 0, 0, 4, 4 }).getPixelAt (1, 1);
    EXPECT_GT (pixel.getRed(), pixel.getBlue());   // orange under the dim, not plain dim

    // a theme change recolours the form; the picture would keep the old colours, so it goes
    const auto before = ostrel::theme::current().variant;
    ostrel::theme::setCurrent ({ 3, ostrel::theme::ThemeMode::light }, false);
    dialog.sendLookAndFeelChange();
    EXPECT_FALSE (dialog.hasBackdrop());
    EXPECT_FALSE (dialog.isOpaque());
    EXPECT_EQ (dialog.getSendButton().findColour (juce::TextButton::buttonColourId), ostrel::theme::current().accent);
    EXPECT_EQ (dialog.getReplyEmailEditor().findColour (juce::TextEditor::backgroundColourId), ostrel::theme::current().mantle);
    // A variant is twice the family, plus one for light: 7 would give family 3 and light, 6 family
    // 3 and dark.
    ostrel::theme::setCurrent ({ before / 2, before % 2 == 0 ? ostrel::theme::ThemeMode::dark : ostrel::theme::ThemeMode::light }, false);
}

TEST (SupportDialog, ChecksTheEmailTheDescriptionAndTheSnapshotBeforeSending)
{
    struct EmailCase { const char* text; bool ok; };
    const EmailCase emails[] {
        { "a@b.c", true }, { "drummer@example.org", true }, { "first.last@mail.example.org", true },
        { "@b.c", false }, { "a@.c", false }, { "a@b.c.", false }, { "a@bc", false }, { "a.b@c", false }, { "", false },
    };
    for (const auto& e : emails)
        EXPECT_EQ (SupportDialog::isPlausibleEmail (e.text), e.ok) << e.text;

    LocalHttpServer server (R"({ "/api/plugin-support": { "status": 201, "body": "{\"ok\": true}" } })");
    ASSERT_TRUE (server.isRunning());
    OpenForm form (server.baseUrl() + "/api/plugin-support");
    auto& d = form.dialog;

    // The description is still valid here, so the address alone stops the form. A failed check
    // also moves the focus to the field to correct.
    d.getReplyEmailEditor().setText ("a@.c");
    form.window.click (d.getSendButton());
    EXPECT_EQ (d.getStatusText(), "Enter a valid reply email.");
    EXPECT_TRUE (d.isStatusError());
    EXPECT_TRUE (d.getReplyEmailEditor().hasKeyboardFocus (false));

    d.getReplyEmailEditor().setText ("a@b.c");
    d.getDescriptionEditor().setText ("  123456789 \n");   // 9 after trimming
    form.window.click (d.getSendButton());
    EXPECT_EQ (d.getStatusText(), "Describe the issue in at least 10 characters.");
    EXPECT_TRUE (d.getDescriptionEditor().hasKeyboardFocus (false));

    // Exactly 10 characters, the shortest description that passes, so the next error can come only
    // from the snapshot.
    d.getDescriptionEditor().setText ("1234567890");
    form.window.click (d.getIncludeProjectToggle());
    ASSERT_TRUE (d.getIncludeProjectToggle().getToggleState());

    // With the box ticked, a missing callback and one that returns nothing but white space fail
    // alike. Send has to stay enabled after the first failure, or the second click would do
    // nothing.
    for (auto snapshot : { std::function<juce::String()>(), std::function<juce::String()> ([] { return juce::String (" \n\t "); }) })
    {
        d.getProjectSnapshot = snapshot;
        form.window.click (d.getSendButton());
        EXPECT_EQ (d.getStatusText(), "The current project could not be captured.");
        EXPECT_TRUE (d.getSendButton().isEnabled());
    }

    // The condition is never true, so this pumps for the full 200 ms and gives a stray request
    // time to arrive before the count.
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (server.requests().size(), 0);   // no form error ever reached the server

    // Outer spaces are trimmed from the snapshot, while the space inside the JSON stays: it
    // travels as a string, not as a nested object.
    d.getProjectSnapshot = [] { return juce::String (" {\"format\": \"ostrel-plugin-project\"} "); };
    form.window.click (d.getSendButton());
    ASSERT_TRUE (form.waitForStatus ("Message sent."));
    ASSERT_EQ (server.requests().size(), 1);
    const auto body = juce::JSON::parse (server.requests()[0]["body"].toString());
    EXPECT_EQ (body["reply_email"].toString(), "a@b.c");
    EXPECT_EQ (body["message"].toString(), "1234567890");
    EXPECT_EQ (body["project_json"].toString(), "{\"format\": \"ostrel-plugin-project\"}");
}

TEST (SupportDialog, ShowsTheOutcomeOfTheRequest)
{
    // One server serves all three blocks below, so its request list keeps growing: index 0 belongs
    // to /ok and index 1 to /down. The spaces in " 42 " must not show in the reference.
    LocalHttpServer server (R"({
        "/ok":   { "status": 201, "body": "{\"ok\": true, \"requestId\": \" 42 \"}" },
        "/down": { "status": 503, "body": "" }
    })");
    ASSERT_TRUE (server.isRunning());

    {
        OpenForm form (server.baseUrl() + "/ok", "Standalone");
        auto& d = form.dialog;
        form.window.click (d.getSendButton());
        ASSERT_TRUE (form.waitForStatus ("Message sent. Reference: 42"));
        EXPECT_FALSE (d.isStatusError());
        EXPECT_EQ (d.getCancelButton().getButtonText(), "Close");
        EXPECT_EQ (d.getSendButton().getButtonText(), "Sent");
        // The casts give the list one element type, without which the loop could not deduce it.
        for (juce::Component* c : { (juce::Component*) &d.getSendButton(), (juce::Component*) &d.getReplyEmailEditor(),
                                    (juce::Component*) &d.getDescriptionEditor(), (juce::Component*) &d.getIncludeProjectToggle() })
            EXPECT_FALSE (c->isEnabled());

        // Calls the method directly, since a click on the disabled button would not show that the
        // dialog itself refuses a second send.
        d.sendRequest();   // sent: nothing more goes out
        pumpMessagesUntil ([] { return false; }, 200);
        ASSERT_EQ (server.requests().size(), 1);

        const auto body = juce::JSON::parse (server.requests()[0]["body"].toString());
        EXPECT_EQ (body["reply_email"].toString(), "drummer@example.org");
        EXPECT_EQ (body["daw"].toString(), "Standalone");
        EXPECT_FALSE (body.hasProperty ("daw_version"));
        EXPECT_FALSE (body.hasProperty ("project_json"));   // not ticked

        // After success the same button closes the form, and onClose runs once.
        form.window.click (d.getCancelButton());
        EXPECT_FALSE (d.isVisible());
        EXPECT_EQ (form.closes, 1);
    }

    {
        OpenForm form (server.baseUrl() + "/down", "");
        form.window.click (form.dialog.getSendButton());
        ASSERT_TRUE (form.waitForStatus ("OSTREL support is temporarily unavailable. Please try again."));
        EXPECT_TRUE (form.dialog.isStatusError());
        EXPECT_TRUE (form.dialog.getSendButton().isEnabled());   // filled and ready for another try
        EXPECT_EQ (form.dialog.getDescriptionEditor().getText(), "The hats stop after bar 4.");
        // An empty host name is sent as "Unknown" rather than as an empty string.
        EXPECT_EQ (juce::JSON::parse (server.requests()[1]["body"].toString())["daw"].toString(), "Unknown");
    }

    {
        OpenForm form ({});   // a build without a service address fails at once
        form.window.click (form.dialog.getSendButton());
        ASSERT_TRUE (form.waitForStatus (ostrel::SupportRequestClient::couldNotReachMessage));
        // Still the two requests from the blocks above: the failure came without contacting the
        // server.
        EXPECT_EQ (server.requests().size(), 2);
    }
}

TEST (SupportDialog, EscapeWhileSendingCancelsAndReopeningIsClean)
{
    LocalHttpServer server (hangingRoutes);
    ASSERT_TRUE (server.isRunning());
    OpenForm form (server.baseUrl() + "/hang");
    auto& d = form.dialog;

    // Escape typed into a field closes the form too
    d.getDescriptionEditor().grabKeyboardFocus();
    form.window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (d.isVisible());
    EXPECT_EQ (form.closes, 1);

    d.open ("drummer@example.org");
    d.getDescriptionEditor().setText ("The hats stop after bar 4.");
    form.window.click (d.getIncludeProjectToggle());
    d.getProjectSnapshot = [] { return juce::String ("{}"); };
    form.window.click (d.getSendButton());
    // Waits until the server holds the request, so that Escape below interrupts a request under
    // way and not one still waiting to start.
    ASSERT_TRUE (server.waitForRequests (1));
    EXPECT_TRUE (d.isSending());
    EXPECT_EQ (d.getStatusText(), "Sending securely...");
    EXPECT_FALSE (d.isStatusError());
    EXPECT_FALSE (d.getSendButton().isEnabled());
    EXPECT_FALSE (d.getDescriptionEditor().isEnabled());
    EXPECT_TRUE (d.hasKeyboardFocus (false));   // the disabled field gave the focus to the form

    form.window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (d.isVisible());
    EXPECT_EQ (form.closes, 2);
    // The form is hidden at once, but the sending state may end later, so it is polled. The
    // further 200 ms would let a late answer overwrite the status.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! d.isSending(); }, 5000));
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (d.getStatusText(), "Sending securely...");   // no answer arrived after the cancel

    // Reopening must undo what sending left behind: disabled fields, the ticked box and the old
    // status. The address comes from the argument, and the description starts empty.
    d.open ("drummer@example.org");
    EXPECT_TRUE (d.isVisible());
    EXPECT_EQ (d.getReplyEmailEditor().getText(), "drummer@example.org");
    EXPECT_EQ (d.getDescriptionEditor().getText(), "");
    EXPECT_FALSE (d.getIncludeProjectToggle().getToggleState());
    EXPECT_EQ (d.getStatusText(), "");
    EXPECT_EQ (d.getSendButton().getButtonText(), "Send to OSTREL");
    EXPECT_TRUE (d.getSendButton().isEnabled());
    EXPECT_TRUE (d.getReplyEmailEditor().isEnabled());

    // a modifier makes it another key
    form.window.key (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (d.isVisible());
}

TEST (SupportDialog, DestroyedWhileTheRequestHangsHearsNothing)
{
    LocalHttpServer server (hangingRoutes);
    ASSERT_TRUE (server.isRunning());
    // Declared before the form, so it is still listening while the form is destroyed. JUCE logs
    // the text searched for below when a thread does not stop in time and is ended by force.
    CapturingLogger log;

    auto form = std::make_unique<OpenForm> (server.baseUrl() + "/hang");
    form->window.click (form->dialog.getSendButton());
    ASSERT_TRUE (server.waitForRequests (1));

    const auto before = juce::Time::getMillisecondCounter();
    // The destructor has to end the hanging request itself, within 3 seconds. Pumping afterwards
    // gives a callback still in the queue its chance to run against the destroyed form.
    form.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 3000u);
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_FALSE (log.contains ("killing thread"));
}
