# The MIDI export tests hand their files to an independent reader (python3-mido).
target_compile_definitions (KadroTests PRIVATE
    KADRO_MIDO_DUMP_SCRIPT="${CMAKE_SOURCE_DIR}/tests/core/scripts/dump_midi_with_mido.py")
