-- Loads the session (Kadro on "Src" with a stored song, then the latency probe and the MIDI
-- logger, a loop range set) and loop-plays until the logger has seen LOOP_JUMPS jumps back (a
-- block whose position lies before the one before it: the loop jumps, which
-- check_loop_passes.py tells from any other). The probe takes its latency, KADRO_PROBE_LATENCY
-- samples, from this process's environment; the track must take as much. The logger writes to
-- KADRO_MIDI_LOG; its lines are waited for, not the clock.
local jumps = tonumber(os.getenv("LOOP_JUMPS"))
local logPath = os.getenv("KADRO_MIDI_LOG")
local latency = tonumber(os.getenv("KADRO_PROBE_LATENCY"))
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "session.lua")
local src = load_check_session()
local loop = Session:locations():auto_loop_location()
assert(loop ~= nil, "no loop range")
print(string.format("loop %d %d", loop:start():samples(), loop:_end():samples()))

check_kadro_probe_and_logger(src)
wait_for_compensation(src, latency)

local function jumpsBack()
  local file = io.open(logPath, "r")
  if file == nil then return 0 end
  -- the logger may be half-way through its last line
  local text = file:read("a"):match("^(.*\n)") or ""
  file:close()
  local count, last = 0, nil
  for position in text:gmatch("block (%S+) ") do
    position = tonumber(position)
    if last ~= nil and position < last then count = count + 1 end
    last = position
  end
  return count
end

Session:request_play_loop(true, true)
wait_for(jumps .. " jumps back", 200, function() return jumpsBack() >= jumps end)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_for("the stop", 30, function() return not Session:transport_rolling() end)
print("LOOPED", jumpsBack())
close_session()
