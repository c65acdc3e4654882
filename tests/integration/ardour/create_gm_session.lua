-- The README's first sound, built as its steps build it in Ardour's window: a MIDI track
-- "Kadro" with Kadro as its instrument, and a MIDI track "Drums" with ACE Fluid Synth as its
-- instrument, made the way Track > Add Track, Bus or VCA... makes them (strict I/O). The
-- Drums input takes the Kadro track's MIDI output (the routing grid's click), and channel 10
-- of the Drums track is set to bank 128, program 0, the font's "Standard" kit: what the
-- synth window's "MIDI Programs (sent to track)" stores when C10 is set to "Standard".
-- Saved and closed, so that the stored states (Kadro's song, the synth's sound font) can be
-- put into the session before it is played.
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "session.lua")
start_test_engine()
create_session(os.getenv("SESSION_DIR"), "check", 48000)

-- Unlike the dialog, the tracks' inputs are not connected to the MIDI inputs of the machine:
-- the test backend's play notes of their own, and only Kadro may reach the synth.
local midi1 = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local function add_track(name, instrument)
  assert(not instrument:isnil(), name .. ": instrument not found")
  local track = Session:new_midi_track(midi1, midi1, true, instrument, nil, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front()
  assert(not track:isnil(), "no track " .. name)
  return track
end

local kadro = add_track("Kadro", ARDOUR.LuaAPI.new_plugin_info(os.getenv("PLUGIN_NAME"), ARDOUR.PluginType.VST3))
local drums = add_track("Drums", ARDOUR.LuaAPI.new_plugin_info("urn:ardour:a-fluidsynth", ARDOUR.PluginType.LV2))
assert(drums:input():connect(drums:input():midi(0), kadro:output():midi(0):name(), nil) == 0, "cannot feed Drums from Kadro")

local drum_channel = 9
local function set_patch(parameter, value)
  local control = drums:to_automatable():automation_control(parameter, true)
  assert(not control:isnil(), "Drums has no patch control")
  control:set_value(value, PBD.GroupControlDisposition.NoGroup)
end
set_patch(Evoral.Parameter(ARDOUR.AutomationType.MidiCCAutomation, drum_channel, 0), 1)   -- bank 128: MSB 1
set_patch(Evoral.Parameter(ARDOUR.AutomationType.MidiCCAutomation, drum_channel, 32), 0)  -- LSB 0
set_patch(Evoral.Parameter(ARDOUR.AutomationType.MidiPgmChangeAutomation, drum_channel, 0), 0)

-- Ardour connects a new track's audio outputs to the master bus in the background; saved
-- before it has, the session would play the drums into nothing.
local function reaches_master(track)
  return track:output():audio(0):connected() and track:output():audio(1):connected()
end
for _ = 1, 6000 do
  if reaches_master(drums) then break end
  ARDOUR.LuaAPI.usleep(10000)
end
assert(reaches_master(drums), "the Drums track was never connected to the master bus")

for _, track in ipairs({kadro, drums}) do
  print("track", track:name(), "plugin", track:nth_plugin(0):display_name())
end
kadro, drums = nil, nil
collectgarbage()
Session:save_state("", false, false, false, false, false)
print("SESSION SAVED")
close_session()
