/*
 * Sets up an overlay, its window and a simulated mouse over a real processor, and lets a test work
 * it by component id. The constructor writes the user kits, builds the processor and then the
 * overlay; a test calls open() next, clicks its way to a question and settles it with answer(). A
 * question does not block: its callback is stored, and the overlay runs on until the test calls
 * it.
 */
#pragma once

#include <memory>
#include <vector>

#include "core/model/InstrumentRow.h"
#include "core/KadroAudioProcessor.h"
#include "data/DeviceProfileLibrary.h"
#include "data/KitTestFolder.h"
#include "overlays/DeviceProfileOverlay.h"
#include "overlays/KitOverlayHooks.h"
#include "overlays/OverlayTestSupport.h"

/** The kit overlay as the editor holds it: a hidden full-canvas child of a 960 x 518
    window, its hooks over a real processor whose per-user folder is a temporary one.
    Questions go to a fake message box that keeps them until the test answers. */
struct KitOverlayFixture
{
    /* confirm is the text of the message box's first button and decline that of its second; answer
       is the callback that takes the result. */
    struct Question
    {
        juce::String title, message, confirm, decline;
        std::function<void (int)> answer;
    };

    /** (id, name) pairs written to the profiles folder before the processor is built. */
    using UserKits = std::vector<std::pair<juce::String, juce::String>>;

    explicit KitOverlayFixture (UserKits userKits = {}, bool fakeMessageBox = true)
    {
        for (const auto& [id, name] : userKits)
            saveUserKit (id, name);

        processor = std::make_unique<KadroAudioProcessor>();
        auto hooks = makeKitOverlayHooks (*processor);

        /* With fakeMessageBox false, the hook that makeKitOverlayHooks supplied stays in place and
           questions remains empty. */
        if (fakeMessageBox)
            hooks.showMessageBox = [this] (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
            {
                questions.push_back ({ options.getTitle(), options.getMessage(), options.getButtonText (0),
                                       options.getButtonText (1), std::move (onResult) });
            };

        overlay = std::make_unique<DeviceProfileOverlay> (std::move (hooks));
        overlay->onKitChanged = [this] { ++kitChanges; };
        canvas.addChildComponent (*overlay);
        overlay->setBounds (0, 0, 960, 518);
        window = std::make_unique<overlaytest::DesktopWindow> (canvas);
        mouse = std::make_unique<overlaytest::Mouse> (*window);
    }

    ~KitOverlayFixture()
    {
        /* Open modal components are cancelled and their messages delivered while the overlay can
           still receive them. After that each object goes before the one it was built on. */
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        overlaytest::pump();
        mouse.reset();
        window.reset();
        overlay.reset();
        processor.reset();
    }

    static DeviceProfiles::DeviceProfile userKit (const juce::String& id, const juce::String& name)
    {
        DeviceProfiles::DeviceProfile kit;
        kit.id = id;
        kit.name = name;
        kit.isFactory = false;
        /* Row 3, for example, gets the single note 39 named "Sound 3", default index 0 and channel
           10. */
        for (int row = 0; row < numInstrumentRows; ++row)
            kit.instruments[row] = { { { 36 + row, "Sound " + juce::String (row), true } }, 0, 10 };
        return kit;
    }

    static void saveUserKit (const juce::String& id, const juce::String& name)
    {
        DeviceProfileLibrary library;
        /* A failed ASSERT leaves only this function, so the constructor would record the failure
           and carry on. */
        ASSERT_TRUE (library.saveUserProfile (userKit (id, name), {}));
    }

    void open()
    {
        overlay->showLibrary();
        overlay->toFront (false);
        overlaytest::pump();
    }

    juce::Component& byId (const juce::String& id)
    {
        auto* found = overlaytest::findById (*overlay, id);
        /* Throwing names the missing id in the test's failure, where a null reference would just
           crash. */
        if (found == nullptr)
            throw std::runtime_error (("no component " + id).toStdString());
        return *found;
    }

    bool listsKit (const juce::String& id)   { return overlaytest::findById (*overlay, "kit-choice-" + id) != nullptr; }

    /** Clicks a component, scrolled into view first when it sits in a list. */
    void click (const juce::String& id)
    {
        DeviceProfileBrowser::reveal (byId (id));
        mouse->click (byId (id));
    }

    void doubleClick (const juce::String& id)
    {
        DeviceProfileBrowser::reveal (byId (id));
        mouse->doubleClick (byId (id));
    }

    /** Answers the only open question. */
    void answer (int value)
    {
        ASSERT_EQ (questions.size(), 1u);
        /* The question is moved out and the list emptied before the callback runs, because the
           callback may ask another question. That one then becomes the only entry, and the running
           function is not stored in a vector that is changing. */
        auto question = std::move (questions.front());
        questions.clear();
        question.answer (value);
        overlaytest::pump();
    }

    /* Gives an empty string when the file does not exist. */
    juce::String startupFile() const   { return folder.profiles().getChildFile ("startup-kit.txt").loadFileAsString(); }

    /* Declared first, so it is in place before the kits are saved or the processor is built, and
       is destroyed after them. */
    KitTestFolder folder;
    std::unique_ptr<KadroAudioProcessor> processor;
    juce::Component canvas;
    std::unique_ptr<DeviceProfileOverlay> overlay;
    std::unique_ptr<overlaytest::DesktopWindow> window;
    std::unique_ptr<overlaytest::Mouse> mouse;
    std::vector<Question> questions;
    int kitChanges = 0;
};
