/*
 * Runs two acceptance checks against a real X display and prints each one's findings as JSON on
 * stdout. One hosts the plug-in in this process, plays it block by block through Transport and
 * pumps its editor's messages; the other starts the Standalone as a child process and only watches
 * it from outside. Both locate the grid from a layout file, capture the window's pixels and turn
 * them into column, row and marked-cell readings, then click through the X server and read again.
 * The empty cell's colour has to be learned from a picture before cells can be told apart, so the
 * first reading comes before the clicks.
 */
#include "EditorAcceptance.h"

#include "HostedPlugin.h"
#include "X11Desktop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace juce
{
    // JUCE's Linux message loop step; modal loops are off, so the host pumps with it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

// Returns 1 so that a caller can print and leave in one statement. The message goes to stderr,
// which keeps stdout for the JSON report alone.
int fail (const juce::String& message)
{
    std::cerr << "KadroTestHost: " << message << std::endl;
    return 1;
}

/** Dispatches messages (the plug-in's window events and timers arrive through the host's
    run loop) until the condition holds; it is asked every pollMs. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs, int pollMs = 40)
{
    const auto start = juce::Time::getMillisecondCounter();
    // The first poll is due at once, so a condition that already holds returns before a message is
    // dispatched.
    auto nextPoll = start;

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= nextPoll)
        {
            if (condition())
                return true;
            nextPoll = now + (juce::uint32) pollMs;
        }

        // The unsigned difference gives the right elapsed time even when the millisecond counter
        // wraps past zero between the two readings.
        if (now - start > (juce::uint32) timeoutMs)
            return false;

        // Sleeps only when no message was waiting: a full queue is worked off at full speed, and
        // an empty one does not keep the processor spinning.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

// The condition never holds, so this dispatches messages until the timeout has passed.
void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

bool similar (juce::Colour a, juce::Colour b)
{
    // Counted per channel, with alpha ignored: a red of 100 matches 104 but not 105.
    constexpr int tolerance = 4;
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

/** The grid as the layout tool places it, in the editor window's pixels. */
struct GridPlace
{
    // Parts of the window's width and height, not pixels: an x of 0.25 in a window 960 wide starts
    // at pixel 240.
    juce::Rectangle<float> fractions;
    int columns = 16, rows = 6;
    int editorWidth = 960, editorHeight = 518;   // the editor's size when the layout was taken

    // Uses only the window's size, so the result is relative to its top left corner. That suits a
    // captured image directly; a screen position needs the window's own position added, as
    // clickCell does.
    juce::Rectangle<float> in (juce::Rectangle<int> window) const
    {
        const auto w = (float) window.getWidth(), h = (float) window.getHeight();
        return { fractions.getX() * w, fractions.getY() * h, fractions.getWidth() * w, fractions.getHeight() * h };
    }

    // The half moves from a cell's edge to its middle: in a grid at x 0, 960 wide with 16 columns,
    // column 3 is centred at 3.5 * 60 = 210.
    juce::Point<int> centre (juce::Rectangle<float> grid, int row, int column) const
    {
        return { juce::roundToInt (grid.getX() + ((float) column + 0.5f) * grid.getWidth() / (float) columns),
                 juce::roundToInt (grid.getY() + ((float) row + 0.5f) * grid.getHeight() / (float) rows) };
    }
};

/** What the grid's pixels show: the lines crossed by a scan through the middle of the last
    row (columns - 1 of them) and of the last column (rows - 1), and the cells whose centre
    is not the empty cell's colour. */
struct GridPicture
{
    int columnsSeen = 0, rowsSeen = 0;
    juce::Array<juce::Point<int>> markedCells;   // x = column, y = row

    juce::Array<int> markedColumnsOfRow (int row) const
    {
        juce::Array<int> columns;
        for (const auto& cell : markedCells)
            if (cell.y == row)
                columns.add (cell.x);
        return columns;
    }
};

// Counts stretches of pixels that differ from the empty colour, so a line several pixels thick
// still counts once.
int runsCrossed (const juce::Image& image, juce::Point<int> from, juce::Point<int> to, juce::Colour empty)
{
    int runs = 0;
    bool inRun = false;
    // The longer axis sets the number of steps, so a level or upright scan visits each pixel on
    // its way.
    const int length = std::max (std::abs (to.x - from.x), std::abs (to.y - from.y));

    for (int i = 0; i <= length; ++i)
    {
        // Multiplying before dividing matters in whole numbers: 900 * 450 / 900 is 450, while 450
        // / 900 first would give 0. The max keeps a scan between two equal points from dividing by
        // zero.
        const auto p = from + (to - from) * i / std::max (length, 1);
        const bool line = ! similar (image.getPixelAt (p.x, p.y), empty);
        runs += line && ! inRun ? 1 : 0;
        inRun = line;
    }

    return runs;
}

// Cells are added row by row with columns rising, so the columns picked out for one row come out
// in ascending order and can be compared with a plain list.
GridPicture readGrid (const juce::Image& image, juce::Rectangle<float> grid, const GridPlace& place, juce::Colour empty)
{
    GridPicture picture;
    const auto last = place.centre (grid, place.rows - 1, place.columns - 1);
    // The scan stays a few pixels inside the grid, so an outline within that margin is not taken
    // for a dividing line. A grid from 100 to 900 is scanned from 103 to 896.
    const int left = (int) std::ceil (grid.getX()) + 3, right = (int) std::floor (grid.getRight()) - 4;
    const int top = (int) std::ceil (grid.getY()) + 3, bottom = (int) std::floor (grid.getBottom()) - 4;
    // Fifteen dividing lines mean sixteen columns, hence the one added. The scan runs through the
    // middle of the last row's cells, so a marked cell there can change the count; the same goes
    // for the last column and the row count.
    picture.columnsSeen = runsCrossed (image, { left, last.y }, { right, last.y }, empty) + 1;
    picture.rowsSeen = runsCrossed (image, { last.x, top }, { last.x, bottom }, empty) + 1;

    for (int row = 0; row < place.rows; ++row)
        for (int column = 0; column < place.columns; ++column)
        {
            const auto c = place.centre (grid, row, column);
            if (! similar (image.getPixelAt (c.x, c.y), empty))
                picture.markedCells.add ({ column, row });
        }

    return picture;
}

/** The most common colour among the cells' centres: an empty cell's. */
juce::Colour emptyCellColour (const juce::Image& image, juce::Rectangle<float> grid, const GridPlace& place)
{
    // Keyed by the exact ARGB value, without the tolerance of similar(). The answer is right as
    // long as empty cells share one colour and outnumber those of any other single colour.
    std::map<juce::uint32, int> counts;
    for (int row = 0; row < place.rows; ++row)
        for (int column = 0; column < place.columns; ++column)
        {
            const auto c = place.centre (grid, row, column);
            ++counts[image.getPixelAt (c.x, c.y).getARGB()];
        }

    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second)
            best = it;

    // Only a grid without cells leaves the map empty, and readLayout refuses those.
    return best == counts.end() ? juce::Colour() : juce::Colour (best->first);
}

juce::var cellsToVar (const juce::Array<juce::Point<int>>& cells)
{
    juce::Array<juce::var> list;
    // Written as row, then column, the reverse of the point's x and y: the cell at column 4 of row
    // 2 becomes [2, 4].
    for (const auto& cell : cells)
        list.add (juce::Array<juce::var> { cell.y, cell.x });
    return list;
}

juce::var intsToVar (const juce::Array<int>& values)
{
    juce::Array<juce::var> list;
    for (const int v : values)
        list.add (v);
    return list;
}

/** The plug-in on the host's transport, block by block, on this (the message) thread. */
struct Transport
{
    // Held by reference, so the plug-in must outlive this object.
    juce::AudioPluginInstance& plugin;
    // The plug-in is given this member's address, so a Transport has to stay where it was built
    // until its destructor detaches the play head.
    FakePlayHead head;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi;
    // The audio buffer's length above has to match this, as it is also the size announced in
    // prepareToPlay and the distance the transport moves per block.
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 48000.0;
    // Comes to 6000 samples.
    static constexpr double samplesPerStep = sampleRate * 60.0 / 120.0 / 4.0;   // a 16th at 120 BPM

    explicit Transport (juce::AudioPluginInstance& p) : plugin (p)
    {
        head.playing = false;
        plugin.setPlayHead (&head);
        plugin.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        plugin.prepareToPlay (sampleRate, blockSize);
    }

    ~Transport()
    {
        plugin.releaseResources();
        // The play head is a member and dies right after this body, so the plug-in must let go of
        // it here.
        plugin.setPlayHead (nullptr);
    }

    /** One block where the transport stands; the note-ons it emitted. */
    juce::Array<juce::var> block()
    {
        audio.clear();
        // The same buffer carries MIDI in and out; emptied first, it holds only what the plug-in
        // emitted in this block.
        midi.clear();
        plugin.processBlock (audio, midi);
        juce::Array<juce::var> notes;

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            // A note-on with velocity 0 counts as a note-off here and is left out.
            if (! message.isNoteOn())
                continue;

            juce::DynamicObject::Ptr note (new juce::DynamicObject());
            // The event's offset is added to the block's start: offset 368 in the block at 5632 is
            // sample 6000, step 1.0. A fraction shows how far off the step a note falls.
            note->setProperty ("step", (double) (head.samplePosition + metadata.samplePosition) / samplesPerStep);
            note->setProperty ("note", message.getNoteNumber());
            note->setProperty ("channel", message.getChannel());
            note->setProperty ("velocity", (int) message.getVelocity());
            notes.add (note.get());
        }

        // Moves on only after the notes are placed, since their steps are counted from the
        // position this block was played at. A stopped transport stands still.
        if (head.playing)
            head.samplePosition += blockSize;

        return notes;
    }

    /** Plays from step 0 in whole blocks up to the end of steps 16ths and stops; every note-on. */
    juce::Array<juce::var> playFromStart (int steps)
    {
        juce::Array<juce::var> notes;
        head.samplePosition = 0;
        head.playing = true;

        // A block that would cross the end is not played: 16 steps are 96000 samples, so 187
        // blocks run and the last ends at 95744, before step 16 could sound.
        while ((double) (head.samplePosition + blockSize) <= steps * samplesPerStep)
            notes.addArray (block());

        stop();
        return notes;
    }

    /** Stands playing a little way into step, as a host's block there would. */
    void playAt (int step)
    {
        head.playing = true;
        // Step 4 gives 24000 + 1000 = 25000, and the block ends at 25512, well inside the step. No
        // further block follows by itself, so the transport waits there while the editor is
        // watched.
        head.samplePosition = (juce::int64) (step * samplesPerStep) + 1000;
        block();
    }

    void stop()
    {
        head.playing = false;
        // The plug-in has to process a block after the flag changes to meet the stopped transport;
        // its notes are dropped.
        block();
    }
};

juce::Result readLayout (const juce::File& file, GridPlace& place)
{
    // Text that does not parse yields a void value, which has no grid object and so ends in the
    // failure below.
    const auto json = juce::JSON::parse (file.loadFileAsString());
    const auto grid = json.getProperty ("grid", {});

    if (! grid.isObject())
        return juce::Result::fail ("no grid in the layout " + file.getFullPathName());

    place.fractions = { (float) grid["x"], (float) grid["y"], (float) grid["width"], (float) grid["height"] };
    place.columns = (int) json.getProperty ("columns", 16);
    place.rows = (int) json.getProperty ("rows", 6);
    place.editorWidth = (int) json.getProperty ("editorWidth", 960);
    place.editorHeight = (int) json.getProperty ("editorHeight", 518);

    // A missing width or height reads as 0 and is caught here. By then place is already
    // overwritten, so it must not be used after a failure.
    if (place.fractions.isEmpty() || place.columns <= 0 || place.rows <= 0)
        return juce::Result::fail ("an empty grid in the layout " + file.getFullPathName());

    return juce::Result::ok();
}

/** Clicks a cell through the X server and moves the pointer away (no hover mark); true
    once the cell shows marked. */
bool clickCell (X11Desktop& desktop, juce::Point<int> cell, juce::Rectangle<int> editor, const GridPlace& place,
                juce::Colour empty, const std::function<void (int)>& wait)
{
    const auto grid = place.in (editor);
    desktop.moveMouse (editor.getPosition() + place.centre (grid, cell.y, cell.x));
    // The caller chooses how time passes. The hosted editor gets its window events only while this
    // thread pumps messages, whereas the Standalone has its own loop and needs no more than a
    // sleep.
    wait (60);
    desktop.press();
    wait (60);
    desktop.release();
    wait (60);
    desktop.moveMouse (editor.getBottomRight() + juce::Point<int> (20, 20));

    // Only the waits are counted, up to 250 of them; the captures come on top, so the real limit
    // is somewhat longer.
    for (int waited = 0; waited < 10000; waited += 40)
    {
        if (readGrid (desktop.capture (editor), grid, place, empty).markedCells.contains (cell))
            return true;
        wait (40);
    }

    return false;
}

} // namespace

// The returned status covers setup and the first picture of the grid. Clicks, notes and playheads
// that turn out differently appear only in the report.
int runEditorCheck (const juce::File& bundle, const EditorCheckOptions& options)
{
    X11Desktop desktop;
    if (! desktop.isOpen())
        return fail ("no X display with the XTEST extension");

    GridPlace place;
    if (const auto read = readLayout (options.layout, place); read.failed())
        return fail (read.getErrorMessage());

    juce::String error;
    auto plugin = loadPlugin (bundle, Transport::sampleRate, Transport::blockSize, error);
    if (plugin == nullptr)
        return fail (error);

    juce::DynamicObject::Ptr report (new juce::DynamicObject());
    int status = 0;
    {
        Transport transport (*plugin);
        // Taken before the editor exists, with the same call as after the clicks, so the two note
        // lists can be compared.
        report->setProperty ("notesBeforeEdit", transport.playFromStart (16));

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return fail ("the plug-in has no editor");

        // the pointer rests outside the window, so no cell starts hovered
        desktop.moveMouse ({ 5, 5 });
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        X11Desktop::ignoreErrors();
        // The peer exists only once addToDesktop has run; on Linux its native handle is the X
        // window's id.
        const auto window = (juce::uint64) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();

        juce::Rectangle<int> bounds;
        juce::Rectangle<float> grid;
        juce::Image picture;
        juce::Colour empty;
        // Refreshes position, grid and picture together, so they always belong to the same moment.
        // The steps below read these shared variables and must call this first to see anything
        // new.
        const auto look = [&]
        {
            bounds = desktop.screenBoundsOf (window);
            grid = place.in (bounds);
            picture = desktop.capture (bounds);
            return picture.isValid();
        };

        // The plug-in's own window paints the grid: every line of the default pattern's
        // 16 columns and 6 rows crossed, every cell empty.
        GridPicture seen;
        const bool shown = pumpUntil ([&]
        {
            if (! look())
                return false;
            // The value from the last poll stays the reference for all later readings, when marked
            // cells and the playhead are in the picture.
            empty = emptyCellColour (picture, grid, place);
            seen = readGrid (picture, grid, place, empty);
            return seen.columnsSeen == place.columns && seen.rowsSeen == place.rows && seen.markedCells.isEmpty();
        }, 30000, 100);

        report->setProperty ("editorWidth", bounds.getWidth());
        report->setProperty ("editorHeight", bounds.getHeight());
        report->setProperty ("columnsSeen", seen.columnsSeen);
        report->setProperty ("rowsSeen", seen.rowsSeen);
        report->setProperty ("cellsMarkedBeforeEdit", cellsToVar (seen.markedCells));

        if (! shown)
        {
            std::cerr << "KadroTestHost: the editor did not show an empty " << place.columns << " x " << place.rows
                      << " grid" << std::endl;
            // The check carries on regardless, so the report still shows what the later steps
            // found.
            status = 1;
        }

        // Clicks through the X server into the plug-in's window; each shows in its cell.
        juce::Array<juce::var> clickShown;
        for (const auto& cell : options.clicks)
            clickShown.add (clickCell (desktop, cell, bounds, place, empty, pumpFor));

        report->setProperty ("clicked", cellsToVar (options.clicks));
        report->setProperty ("clickShown", clickShown);

        // The pointer leaves the window, so no hover mark stays.
        desktop.moveMouse (bounds.getBottomRight() + juce::Point<int> (20, 20));
        pumpFor (300);
        // clickCell takes captures of its own; without this call the reading below would use the
        // picture from before the clicks.
        look();
        report->setProperty ("cellsMarked", cellsToVar (readGrid (picture, grid, place, empty).markedCells));

        report->setProperty ("notes", transport.playFromStart (16));

        // The playhead column of the last row (no hits there) follows the transport.
        juce::Array<juce::var> playheads;
        const int playheadRow = place.rows - 1;
        for (const int step : options.playheadSteps)
        {
            transport.playAt (step);
            juce::Array<int> lit;
            pumpUntil ([&]
            {
                look();
                lit = readGrid (picture, grid, place, empty).markedColumnsOfRow (playheadRow);
                // Exactly one lit column, the right one, ends the wait. On a timeout lit keeps the
                // last reading, which is what the report then shows.
                return lit == juce::Array<int> { step };
            }, 10000);

            juce::DynamicObject::Ptr entry (new juce::DynamicObject());
            entry->setProperty ("step", step);
            entry->setProperty ("litColumns", intsToVar (lit));
            playheads.add (entry.get());
        }

        report->setProperty ("playheads", playheads);

        // Written before the transport stops, so the picture still shows the last playhead step,
        // if any were asked for.
        if (options.png != juce::File())
        {
            juce::FileOutputStream out (options.png);
            if (out.openedOk())
            {
                // FileOutputStream opens an existing file at its end; going back and truncating
                // replaces the old picture instead of adding to it.
                out.setPosition (0);
                out.truncate();
                juce::PNGImageFormat().writeImageToStream (picture, out);
            }
        }

        transport.stop();
        juce::Array<int> litAfterStop;
        pumpUntil ([&]
        {
            look();
            litAfterStop = readGrid (picture, grid, place, empty).markedColumnsOfRow (playheadRow);
            return litAfterStop.isEmpty();
        }, 10000);
        report->setProperty ("litAfterStop", intsToVar (litAfterStop));

        // An editor must be gone before its processor. Pumping afterwards lets messages still
        // queued from its window be handled while the plug-in is loaded.
        editor.reset();
        pumpFor (100);
    }

    // Transport has already released the plug-in at the end of the block above. The report is
    // printed only after unloading has succeeded.
    plugin.reset();
    std::cout << juce::JSON::toString (report.get(), true) << std::endl;
    return status;
}

// Returns 0 whenever the program could be started and the layout read; how it behaved is told by
// the report alone.
int runStandaloneCheck (const StandaloneCheckOptions& options)
{
    X11Desktop desktop;
    if (! desktop.isOpen())
        return fail ("no X display with the XTEST extension");

    if (! options.program.existsAsFile())
        return fail ("no program at " + options.program.getFullPathName());

    // A window manager makes these known before any program starts; JUCE only looks them up.
    desktop.internWindowProtocols();
    desktop.moveMouse ({ 5, 5 });   // the pointer rests where the window will not be

    const auto log = juce::File::createTempFile (".log");
    juce::ChildProcess child;
    // The paths are passed as the shell's $0 and $1, so spaces or quotes in them need no escaping.
    // With exec the program takes the shell's place, so the running state, the kill and the exit
    // code are the program's own.
    if (! child.start (juce::StringArray { "/bin/sh", "-c", "exec \"$0\" > \"$1\" 2>&1",
                                           options.program.getFullPathName(), log.getFullPathName() }, 0))
        return fail ("cannot start " + options.program.getFullPathName());

    juce::DynamicObject::Ptr report (new juce::DynamicObject());
    juce::uint64 window = 0;
    // Sleeps without dispatching messages, since the window belongs to another process. The
    // condition is asked once more after the last sleep.
    const auto waitFor = [] (const std::function<bool()>& condition, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return condition();
    };

    // Stops early if the program dies, leaving window at 0, which the steps below take as no
    // window.
    waitFor ([&] { return ! child.isRunning() || (window = desktop.findWindowByName (options.windowName)) != 0; }, 30000);
    report->setProperty ("windowFound", window != 0);

    GridPlace place;
    if (window != 0 && options.layout != juce::File())
    {
        if (const auto read = readLayout (options.layout, place); read.failed())
        {
            child.kill();
            return fail (read.getErrorMessage());
        }

        // the editor below the title bar, its borders alike on three sides
        const auto windowBounds = desktop.screenBoundsOf (window);
        // A window 968 wide around a 960 editor has borders of 4. The editor is then measured up
        // from the bottom, so the title bar's height need not be known.
        const int border = (windowBounds.getWidth() - place.editorWidth) / 2;
        const juce::Rectangle<int> editor (windowBounds.getX() + border, windowBounds.getBottom() - border - place.editorHeight,
                                           place.editorWidth, place.editorHeight);
        const auto grid = place.in (editor);

        juce::Colour empty;
        GridPicture seen;
        const bool shown = waitFor ([&]
        {
            const auto picture = desktop.capture (editor);
            // Learned anew at each poll, because an early capture may show the window before the
            // grid is painted.
            empty = emptyCellColour (picture, grid, place);
            seen = readGrid (picture, grid, place, empty);
            return seen.columnsSeen == place.columns && seen.rowsSeen == place.rows && seen.markedCells.isEmpty();
        }, 30000);

        report->setProperty ("gridShown", shown);
        report->setProperty ("columnsSeen", seen.columnsSeen);
        report->setProperty ("rowsSeen", seen.rowsSeen);

        juce::Array<juce::var> clickShown;
        for (const auto& cell : options.clicks)
            clickShown.add (clickCell (desktop, cell, editor, place, empty,
                                       [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }));
        report->setProperty ("clickShown", clickShown);
    }

    int roundsUp = 0;
    if (window != 0)
    {
        // Each round is 100 ms of the program running with its window viewable; a count below the
        // requested rounds tells when that ended.
        for (; roundsUp < options.rounds; ++roundsUp)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            if (! child.isRunning() || ! desktop.isViewable (window))
                break;
        }

        const auto bounds = desktop.screenBoundsOf (window);
        const auto picture = desktop.capture (bounds);
        // Every fourth pixel each way is enough to tell a painted window from a blank one: a
        // single flat colour gives 1.
        std::set<juce::uint32> colours;
        for (int y = 0; y < picture.getHeight(); y += 4)
            for (int x = 0; x < picture.getWidth(); x += 4)
                colours.insert (picture.getPixelAt (x, y).getARGB());

        report->setProperty ("width", bounds.getWidth());
        report->setProperty ("height", bounds.getHeight());
        report->setProperty ("distinctColours", (int) colours.size());

        if (options.png != juce::File() && picture.isValid())
        {
            // An older file is removed first, as the stream would otherwise append to it.
            options.png.deleteFile();
            juce::FileOutputStream out (options.png);
            juce::PNGImageFormat().writeImageToStream (picture, out);
        }
    }

    report->setProperty ("roundsUp", roundsUp);

    // The close request is sent again every two seconds while the program runs, as a user
    // clicks the close button again: on a loaded machine the Standalone has been seen to
    // stay idle after the first one, now and then, with JUCE's unchanged window code.
    bool ended = ! child.isRunning();
    int closeRequests = 0;
    // Ten requests with two seconds each allow about 20 seconds. The count includes the request
    // that worked, so a program closing at once reports 1, and one that had already ended reports
    // 0.
    for (; closeRequests < 10 && window != 0 && ! ended; ++closeRequests)
    {
        desktop.sendDeleteWindow (window);
        ended = waitFor ([&] { return ! child.isRunning(); }, 2000);
    }

    report->setProperty ("closeRequests", closeRequests);

    // Without a window there is nothing to send a close request to, so the program gets 20 seconds
    // to end by itself.
    if (window == 0)
        ended = waitFor ([&] { return ! child.isRunning(); }, 20000);

    report->setProperty ("closed", ended);

    if (! ended)
        child.kill();

    // -1 marks a program that had to be killed.
    report->setProperty ("exitCode", ended ? (int) child.getExitCode() : -1);
    // Only the tail is kept, where the last messages before the end stand.
    report->setProperty ("output", log.loadFileAsString().getLastCharacters (4000));
    log.deleteFile();

    std::cout << juce::JSON::toString (report.get(), true) << std::endl;
    return 0;
}
