-- Loads the session (Kadro on "Src" with a stored song, then the latency probe and the MIDI
-- logger, a loop range set) and loop-plays, from the loop start or, with PLAY_FROM_BEAT, from
-- that beat into the loop, until the logger has seen LOOP_JUMPS jumps back (a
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
-- The track's latency counts in the session's only when its outputs reach the master bus, which
-- Ardour connects in a thread of its own after making the track: a session saved before that is
-- never pre-rolled.
for i = 0, src:output():n_ports():n_audio() - 1 do
  local port = src:output():audio(i)
  print("output", port:name(), port:connected() and "connected" or "not connected")
end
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

local playFrom = os.getenv("PLAY_FROM_BEAT")
if playFrom == nil then
  Session:request_play_loop(true, true)
else
  -- Rolling from the playhead into the loop: with "loop is mode" looping is a state the
  -- transport plays in, and turned on while rolling it leaves the transport where it is, which
  -- jumps back at the loop end. (Turned on while stopped, Ardour locates to the loop start, and
  -- a locate to the playhead then lands there too.)
  ARDOUR.config():set_loop_is_mode(true)
  local at = math.floor(tonumber(playFrom) * Session:nominal_sample_rate() * 60 / 120 + 0.5)   -- Ardour's default tempo
  if Session:transport_sample() ~= at then
    Session:request_locate(at, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
    wait_for("the playhead at beat " .. playFrom, 30, function() return Session:transport_sample() == at end)
  end
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  wait_for("the roll", 30, function() return Session:transport_rolling() end)
  Session:request_play_loop(true, false)
  wait_for("the loop to be on", 30, function() return Session:get_play_loop() end)
  local now = Session:transport_sample()
  print("rolled from", at, "looping from", now)
  assert(now < loop:_end():samples(), "the loop came on only past its end (this script was held up)")
end
wait_for(jumps .. " jumps back", 200, function() return jumpsBack() >= jumps end)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_for("the stop", 30, function() return not Session:transport_rolling() end)
print("LOOPED", jumpsBack())
close_session()
