-- The README's first sound, as a user builds it: a MIDI track "Drums" with Kadro as its
-- instrument and ACE Fluid Synth after it. Saved and closed, so that the stored states
-- (Kadro's song, the synth's sound font) can be put into the session before it is played.
ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
create_session(os.getenv("SESSION_DIR"), "check", 48000)

local kadro = ARDOUR.LuaAPI.new_plugin_info(os.getenv("PLUGIN_NAME"), ARDOUR.PluginType.VST3)
assert(not kadro:isnil(), "Kadro not found")
local out = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
out:set(ARDOUR.DataType("midi"), 1)
local midi1 = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local track = Session:new_midi_track(midi1, out, false, kadro, nil, nil, 1, "Drums", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front()
assert(not track:isnil(), "no track")
-- The test backend's MIDI inputs play notes of their own: Kadro alone drives the synth.
track:input():disconnect_all(nil)

local synth = ARDOUR.LuaAPI.new_plugin(Session, "urn:ardour:a-fluidsynth", ARDOUR.PluginType.LV2, "")
assert(not synth:isnil(), "ACE Fluid Synth not found")
assert(track:add_processor_by_index(synth, 1, nil, true) == 0, "cannot add ACE Fluid Synth after Kadro")

local i = 0
while not track:nth_plugin(i):isnil() do
  print("plugin", i, track:nth_plugin(i):display_name())
  i = i + 1
end
Session:save_state("", false, false, false, false, false)
print("SESSION SAVED")
close_session()
