-- Makes a session with KADRO_TRACKS MIDI tracks carrying Kadro (none: plain MIDI tracks, as
-- many), saves and closes it, loads it again as a user reopens a song, and closes it once
-- more, printing how long that last close took.
local tracks = tonumber(os.getenv("KADRO_TRACKS"))
local plain = tonumber(os.getenv("PLAIN_TRACKS") or "0")
local dir = os.getenv("SESSION_DIR")
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "session.lua")
start_test_engine()
create_session(dir, "close", 48000)
local pinfo = ARDOUR.LuaAPI.new_plugin_info("Kadro", ARDOUR.PluginType.VST3)
assert(not pinfo:isnil(), "plugin not found")
local out = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
out:set(ARDOUR.DataType("midi"), 1)
local midi1 = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
for i = 1, tracks + plain do
    local info = i <= tracks and pinfo or ARDOUR.PluginInfo()
    local track = Session:new_midi_track(midi1, out, false, info, nil, nil, 1, "T" .. i,
                                         ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front()
    assert(not track:isnil(), "no track")
end
Session:save_state("", false, false, false, false, false)
close_session()
load_session(dir, "close")
ARDOUR.LuaAPI.usleep(500000)
local started = ARDOUR.LuaAPI.monotonic_time()
close_session()
local ended = ARDOUR.LuaAPI.monotonic_time()
print(string.format("CLOSED %d %.3f", tracks, (ended - started) / 1e6))
