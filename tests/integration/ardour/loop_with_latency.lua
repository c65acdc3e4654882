-- Loads the session (Kadro on "Src" with a stored song, a loop range set), puts the latency
-- probe and then the MIDI logger after Kadro on the same track, and loop-plays until the
-- logger has seen LOOP_JUMPS loop jumps (from the loop end back to its start). The logger
-- writes to KADRO_MIDI_LOG; its lines are waited for, not the clock.
local jumps = tonumber(os.getenv("LOOP_JUMPS"))
local logPath = os.getenv("KADRO_MIDI_LOG")
ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
load_session(os.getenv("SESSION_DIR"), "check")

local src = Session:route_by_name("Src")
assert(not src:isnil(), "no Src track")
local loop = Session:locations():auto_loop_location()
assert(loop ~= nil, "no loop range")
local loopStart, loopEnd = loop:start():samples(), loop:_end():samples()
print(string.format("loop %d %d", loopStart, loopEnd))

-- after Kadro (the first plug-in), in this order: the logger sees what follows the latency
for index, name in ipairs({ "KadroLatencyProbe", "KadroMidiLogger" }) do
  local proc = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType.VST3, "")
  assert(not proc:isnil(), name .. " not found")
  assert(src:add_processor_by_index(proc, index, nil, true) == 0, "could not add " .. name)
end
for i = 0, 3 do
  local proc = src:nth_plugin(i)
  if proc:isnil() then break end
  print("plugin", i, proc:name())
end

local function waitFor(what, done)
  for _ = 1, 20000 do
    if done() then return end
    ARDOUR.LuaAPI.usleep(10000)
  end
  error("waited in vain for " .. what)
end

-- the host compensates once it has taken the probe's latency into the track's
waitFor("the track's latency", function() return src:signal_latency() > 0 end)
print("track latency", src:signal_latency())

local function loopJumps()
  local file = io.open(logPath, "r")
  if file == nil then return 0 end
  local count = 0
  for line in file:lines() do
    local from, to = line:match("^jump (%-?%d+) (%-?%d+)$")
    -- as check_loop_kicks.py counts them
    if from ~= nil and math.abs(tonumber(from) - loopEnd) <= 1 and math.abs(tonumber(to) - loopStart) <= 1 then
      count = count + 1
    end
  end
  file:close()
  return count
end

Session:request_play_loop(true, true)
waitFor(jumps .. " loop jumps", function() return loopJumps() >= jumps end)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
waitFor("the stop", function() return not Session:transport_rolling() end)
print("LOOPED", loopJumps())
close_session()
