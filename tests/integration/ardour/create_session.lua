-- Creates a session with Kadro on a MIDI track "Src", saves it and closes it, so that the
-- plug-in's stored state can be set in the session file before it is played.
local name = os.getenv("PLUGIN_NAME")
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "session.lua")
start_test_engine()
create_session(os.getenv("SESSION_DIR"), "check", 48000)
local pinfo = ARDOUR.LuaAPI.new_plugin_info(name, ARDOUR.PluginType.VST3)
assert(not pinfo:isnil(), "plugin not found")
local out = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
out:set(ARDOUR.DataType("midi"), 1)
local midi1 = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local src = Session:new_midi_track(midi1, out, false, pinfo, nil, nil, 1, "Src", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front()
assert(not src:isnil(), "no track")
-- Ardour connects a new track's outputs to the master bus in a thread of its own; a session
-- saved before that keeps the track unconnected, its latency out of the session's, and is then
-- never pre-rolled
wait_for("Src's outputs connected", 30, function()
  for i = 0, src:output():n_ports():n_audio() - 1 do
    if not src:output():audio(i):connected() then return false end
  end
  return true
end)
Session:save_state("", false, false, false, false, false)
print("SESSION SAVED")
close_session()
