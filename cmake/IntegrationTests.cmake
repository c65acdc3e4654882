# Integration tests load the built bundle in hosts: our headless test host and Ardour.

find_package (Python3 REQUIRED COMPONENTS Interpreter)

set (KADRO_VST3_BUNDLE "$<TARGET_FILE_DIR:Kadro_VST3>/../..")

# Writes the plug-in's own state block for a built-in pattern or a portable project: what a
# song would hold, handed back to the real bundle by the hosts below and by the README's demo.
add_executable (KadroMakeState "${CMAKE_SOURCE_DIR}/tools/statetool/MakeStateMain.cpp")
kadro_use_product (KadroMakeState)

add_test (NAME TestHost.LoadsTheBundle
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_testhost
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/tests/integration")
set_tests_properties (TestHost.LoadsTheBundle PROPERTIES
    LABELS integration
    ENVIRONMENT "KADRO_TESTHOST=$<TARGET_FILE:KadroTestHost>;KADRO_VST3=${KADRO_VST3_BUNDLE};KADRO_MAKE_STATE=$<TARGET_FILE:KadroMakeState>")

# Instances created and released through JUCE's VST3 wrapper, with and without an editor, a
# second instance or a busy assistant bridge: the plug-in's release trace says no wait ran out.
add_test (NAME TestHost.ReleasesWithoutWaiting
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_release
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/tests/integration")
set_tests_properties (TestHost.ReleasesWithoutWaiting PROPERTIES
    LABELS "integration;bridge"
    RESOURCE_LOCK x11-desktop
    TIMEOUT 600
    ENVIRONMENT "KADRO_TESTHOST=$<TARGET_FILE:KadroTestHost>;KADRO_VST3=${KADRO_VST3_BUNDLE};KADRO_TRIVIAL_VST3=$<TARGET_FILE_DIR:KadroTrivialInstrument_VST3>/../..")

# The editor in the test host and the Standalone on the (Xvfb) display, used from outside:
# clicks into the plug-in's window through the X server, pixels read back, notes heard.
add_test (NAME EditorWindow.HostedAndStandalone
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/integration/test_editor_window.py")
set_tests_properties (EditorWindow.HostedAndStandalone PROPERTIES
    LABELS "integration;editor"
    RESOURCE_LOCK x11-desktop
    SKIP_RETURN_CODE 77
    TIMEOUT 300
    ENVIRONMENT "KADRO_TESTHOST=$<TARGET_FILE:KadroTestHost>;KADRO_VST3=${KADRO_VST3_BUNDLE};KADRO_EDITOR_LAYOUT=$<TARGET_FILE:KadroEditorLayout>;KADRO_STANDALONE=$<TARGET_FILE:Kadro_Standalone>;KADRO_PICTURES=${CMAKE_BINARY_DIR}/pictures")

if (KADRO_REAL_HOST_TESTS)
    find_program (KADRO_ARDOUR_LUA ardour7-lua REQUIRED)
    add_test (NAME Ardour.LoadsAndPlaysTheBundle
        COMMAND bash "${CMAKE_SOURCE_DIR}/tests/integration/ardour/run_ardour_session.sh" "${KADRO_VST3_BUNDLE}")
    set_tests_properties (Ardour.LoadsAndPlaysTheBundle PROPERTIES LABELS "integration;ardour" TIMEOUT 300)

    # A four-on-the-floor project stored in the session as the plug-in's state: rolled for two
    # bars and a quarter beat (4.25 s at Ardour's default 120 BPM), the kick is recorded on the
    # kit's channel on beats 0 to 8. The stop falls a quarter beat away from any kick.
    add_test (NAME Ardour.PlaysAStoredFourOnTheFloor
        COMMAND bash -c "\"$0\" --project \"$1\" \"$2\" > /dev/null && bash \"$3\" \"$4\" \"$2\" \"$5\""
            "$<TARGET_FILE:KadroMakeState>"
            "${CMAKE_SOURCE_DIR}/tests/fixtures/state/four-on-the-floor.json"
            "${CMAKE_BINARY_DIR}/ardour-four-on-the-floor.state"
            "${CMAKE_SOURCE_DIR}/tests/integration/ardour/run_ardour_session.sh"
            "${KADRO_VST3_BUNDLE}"
            "${CMAKE_SOURCE_DIR}/tests/integration/ardour/four-on-the-floor.notes")
    set_tests_properties (Ardour.PlaysAStoredFourOnTheFloor PROPERTIES
        LABELS "integration;ardour" TIMEOUT 300 ENVIRONMENT "SECONDS_ROLL=4.25")

    # A song of two one-bar sections looping the first: the host moving "Section" to the
    # second while rolling, as automation and as a moved control, switches at once both ways.
    add_test (NAME Ardour.SectionParameterSwitchesAtOnceEitherWay
        COMMAND bash -c "\"$0\" --project \"$1\" \"$2\" > /dev/null && bash \"$3\" \"$4\" \"$2\""
            "$<TARGET_FILE:KadroMakeState>"
            "${CMAKE_SOURCE_DIR}/tests/fixtures/state/two-one-bar-sections.json"
            "${CMAKE_BINARY_DIR}/ardour-two-sections.state"
            "${CMAKE_SOURCE_DIR}/tests/integration/ardour/run_ardour_section_switch.sh"
            "${KADRO_VST3_BUNDLE}")
    set_tests_properties (Ardour.SectionParameterSwitchesAtOnceEitherWay PROPERTIES LABELS "integration;ardour" TIMEOUT 300)

    # Closing a song with four Kadro tracks costs about what one without them costs: every
    # release ends without a wait running out (the plug-in's release trace).
    add_test (NAME Ardour.ClosesASessionWithoutStalling
        COMMAND bash "${CMAKE_SOURCE_DIR}/tests/integration/ardour/run_ardour_close.sh" "${KADRO_VST3_BUNDLE}")
    set_tests_properties (Ardour.ClosesASessionWithoutStalling PROPERTIES LABELS "integration;ardour" TIMEOUT 600)

    # The README's first sound: Kadro on one MIDI track drives ACE Fluid Synth with the General
    # MIDI font on a second one, whose channel 10 is set to the font's drum kit; the session is
    # saved, loaded again and exported by Ardour, and the export is checked. Kick on steps 0, 2
    # and 6, snare on step 4 and a closed hi-hat on steps 8 to 15 whose row is muted, sixteenths
    # at 120 BPM: the hits start at 0, 250, 500 and 750 ms of each two-second bar, each dies
    # away as a drum does, and from step 9 to the bar's end only the muted row has steps.
    add_test (NAME Ardour.GeneralMidiSynthPlaysThePattern
        COMMAND bash -c "\"$0\" --project \"$1\" \"$2\" > /dev/null && shift 2 && bash \"$@\""
            "$<TARGET_FILE:KadroMakeState>"
            "${CMAKE_SOURCE_DIR}/tests/fixtures/state/gm-drums-muted-hat.json"
            "${CMAKE_BINARY_DIR}/ardour-gm-drums.state"
            "${CMAKE_SOURCE_DIR}/tests/integration/ardour/run_ardour_gm_synth.sh"
            "${KADRO_VST3_BUNDLE}"
            "${CMAKE_BINARY_DIR}/ardour-gm-drums.state"
            "Mute Cl. Hat"
            --onsets-ms 0,250,500,750,2000,2250,2500,2750
            --silent-ms 1125-2000,3125-3875)
    set_tests_properties (Ardour.GeneralMidiSynthPlaysThePattern PROPERTIES
        LABELS "integration;ardour" TIMEOUT 300 ENVIRONMENT "SECONDS_ROLL=3.9")

    # A one-bar loop of a song whose section chains a snare bar and a tom bar (each with an open
    # hat on step 1), with a plug-in after Kadro on its track that reports latency
    # (tools/latencyprobe): Ardour runs Kadro that far ahead, so each loop end falls inside a
    # block of Kadro's that reaches past it. A MIDI logger after the latency finds the snare
    # bar, every note on its step at its velocity and nothing else, in the first pass and in
    # each of ten passes between loop jumps. At 765 samples (1024-sample cycles, 120 BPM)
    # Ardour hands Kadro, before every fourth loop jump, a block 3 samples before the loop end
    # whose beat position its 1/1920-beat rounding puts on the loop end; at 272 it never does.
    # The first pass is checked whole only when Ardour pre-rolled Kadro, which it does not when
    # the session was saved before Ardour connected the track to the master bus (seen on a
    # loaded machine): a new session is then made and played in a new Ardour, up to three in
    # all, and if none pre-rolled the test is skipped, not passed.
    foreach (latency 272 765)
        add_test (NAME Ardour.LoopedChainRestartsOnItsFirstBarWithLatencyAfterKadro.${latency}Samples
            COMMAND bash -c "\"$0\" --project \"$1\" \"$2\" > /dev/null && shift 2 && bash \"$@\""
                "$<TARGET_FILE:KadroMakeState>"
                "${CMAKE_SOURCE_DIR}/tests/fixtures/state/chain-snare-bar-then-tom-bar.json"
                "${CMAKE_BINARY_DIR}/ardour-loop-latency-${latency}.state"
                "${CMAKE_SOURCE_DIR}/tests/integration/ardour/run_ardour_loop_latency.sh"
                "${KADRO_VST3_BUNDLE}"
                "${CMAKE_BINARY_DIR}/ardour-loop-latency-${latency}.state"
                "$<TARGET_FILE_DIR:KadroLatencyProbe_VST3>/../.."
                "$<TARGET_FILE_DIR:KadroMidiLogger_VST3>/../.."
                ${latency}
                "${CMAKE_SOURCE_DIR}/tests/integration/ardour/snare-bar.pass")
        set_tests_properties (Ardour.LoopedChainRestartsOnItsFirstBarWithLatencyAfterKadro.${latency}Samples PROPERTIES
            LABELS "integration;ardour" TIMEOUT 600 SKIP_RETURN_CODE 77)

        # The same with the loop on beats 4 to 8 and play from beat 0 ("loop is mode"): the song
        # plays straight into the loop's bar the first time, the tom bar (checked when Ardour
        # pre-rolled Kadro from before beat 0), and each jump back to beat 4 must restart the
        # chain on the snare bar, which a chain that went on by the timeline's bars would not
        # play there.
        add_test (NAME Ardour.LoopedChainRestartsOnItsFirstBarWhenPlayRunsIntoTheLoop.${latency}Samples
            COMMAND bash -c "\"$0\" --project \"$1\" \"$2\" > /dev/null && shift 2 && bash \"$@\""
                "$<TARGET_FILE:KadroMakeState>"
                "${CMAKE_SOURCE_DIR}/tests/fixtures/state/chain-snare-bar-then-tom-bar.json"
                "${CMAKE_BINARY_DIR}/ardour-loop-run-in-${latency}.state"
                "${CMAKE_SOURCE_DIR}/tests/integration/ardour/run_ardour_loop_latency.sh"
                "${KADRO_VST3_BUNDLE}"
                "${CMAKE_BINARY_DIR}/ardour-loop-run-in-${latency}.state"
                "$<TARGET_FILE_DIR:KadroLatencyProbe_VST3>/../.."
                "$<TARGET_FILE_DIR:KadroMidiLogger_VST3>/../.."
                ${latency}
                "${CMAKE_SOURCE_DIR}/tests/integration/ardour/snare-bar.pass"
                "${CMAKE_SOURCE_DIR}/tests/integration/ardour/snare-bar-then-tom-bar.pass"
                4)
        set_tests_properties (Ardour.LoopedChainRestartsOnItsFirstBarWhenPlayRunsIntoTheLoop.${latency}Samples PROPERTIES
            LABELS "integration;ardour" TIMEOUT 600 SKIP_RETURN_CODE 77)
    endforeach()

    # Recording from the playhead at 0 with the session's count-in, a song whose section chains
    # a kick bar, a tom bar and a snare bar, each bar's first step its own, and the latency
    # probe after Kadro, or at 0 samples nothing but the logger: while counting in, Ardour hands
    # Kadro blocks it says are not playing whose beat position runs on, that far ahead, from two
    # bars before the start; it cuts a block at the start and says playing from the cycle its
    # transport starts in, whose rest (512 samples of a 1024-sample cycle, 120 BPM) is the first
    # block played. At 765 samples the block cut at beat 0 runs 253 samples (the latency less
    # half a cycle) not playing and the first played starts there, so beat 0's kick and open hat
    # are due on that sample; at 512 the first played starts at beat 0; at 0 it starts 512
    # samples before, a pre-roll in which nothing may sound, beat 0's notes on beat 0. The
    # logger after the latency finds every bar of seven, the chain twice and once more, each
    # beginning with its own pattern's first step, every note on its step (check_count_in.py).
    foreach (latency 0 512 765)
        add_test (NAME Ardour.CountInKeepsTheDownbeatAndTheChain.${latency}Samples
            COMMAND bash -c "\"$0\" --project \"$1\" \"$2\" > /dev/null && shift 2 && bash \"$@\""
                "$<TARGET_FILE:KadroMakeState>"
                "${CMAKE_SOURCE_DIR}/tests/fixtures/state/chain-kick-tom-snare-bars.json"
                "${CMAKE_BINARY_DIR}/ardour-count-in-${latency}.state"
                "${CMAKE_SOURCE_DIR}/tests/integration/ardour/run_ardour_count_in.sh"
                "${KADRO_VST3_BUNDLE}"
                "${CMAKE_BINARY_DIR}/ardour-count-in-${latency}.state"
                "$<TARGET_FILE_DIR:KadroLatencyProbe_VST3>/../.."
                "$<TARGET_FILE_DIR:KadroMidiLogger_VST3>/../.."
                ${latency}
                "${CMAKE_SOURCE_DIR}/tests/integration/ardour/kick-tom-snare.chain")
        set_tests_properties (Ardour.CountInKeepsTheDownbeatAndTheChain.${latency}Samples PROPERTIES
            LABELS "integration;ardour" TIMEOUT 300)
    endforeach()

    # The same from the playhead at beat 1.1 (26,400 samples), between two sixteenths: Ardour
    # counts in from the bar line at beat -4, the first at or after two bars before the
    # playhead. The take starts at the playhead: the chain's first pattern plays from beat 1.1
    # for four beats, the second from 5.1 and so on, each on the timeline's sixteenths (the first
    # heard is beat 1.25's, a kick bar's step 6). The step at beat 1.0, which the host never
    # reached, sounds neither in the count-in nor in the pre-roll at 0 samples, nor late on
    # Kadro's first playing sample at 765; no step lies between the start and that sample.
    foreach (latency 0 765)
        add_test (NAME Ardour.CountInToAPlayheadBetweenStepsStartsThere.${latency}Samples
            COMMAND bash -c "\"$0\" --project \"$1\" \"$2\" > /dev/null && shift 2 && bash \"$@\""
                "$<TARGET_FILE:KadroMakeState>"
                "${CMAKE_SOURCE_DIR}/tests/fixtures/state/chain-kick-tom-snare-bars.json"
                "${CMAKE_BINARY_DIR}/ardour-count-in-between-${latency}.state"
                "${CMAKE_SOURCE_DIR}/tests/integration/ardour/run_ardour_count_in.sh"
                "${KADRO_VST3_BUNDLE}"
                "${CMAKE_BINARY_DIR}/ardour-count-in-between-${latency}.state"
                "$<TARGET_FILE_DIR:KadroLatencyProbe_VST3>/../.."
                "$<TARGET_FILE_DIR:KadroMidiLogger_VST3>/../.."
                ${latency}
                "${CMAKE_SOURCE_DIR}/tests/integration/ardour/kick-tom-snare.chain"
                1.1)
        set_tests_properties (Ardour.CountInToAPlayheadBetweenStepsStartsThere.${latency}Samples PROPERTIES
            LABELS "integration;ardour" TIMEOUT 300)
    endforeach()
endif()

# The assistant's side of the bridge against the real plug-in: the bundle served by the test
# host with HOME in a temporary folder; project operations, kit tools, two instances.
add_test (NAME BridgeBlackBox.RealPlugin
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/bridge/bridge_plugin_test.py"
            $<TARGET_FILE:KadroTestHost> "${KADRO_VST3_BUNDLE}")
set_tests_properties (BridgeBlackBox.RealPlugin PROPERTIES LABELS "integration;bridge;blackbox" TIMEOUT 300)

# With AddressSanitizer: the test host unloads the sanitized plug-in before it exits, so the
# leak check at exit would report what the module held with no code left to name it. The leak
# check is off for the test host in these tests; the plug-in's code is leak-checked in the
# unit and window tests, which link it.
if (KADRO_SANITIZE MATCHES "address")
    set_property (TEST TestHost.ReleasesWithoutWaiting EditorWindow.HostedAndStandalone BridgeBlackBox.RealPlugin
        APPEND PROPERTY ENVIRONMENT "LSAN_OPTIONS=detect_leaks=0")
endif()
