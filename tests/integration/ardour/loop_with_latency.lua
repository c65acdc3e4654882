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

-- The song's section is chosen, not "Auto-Advance": with one section "Section" has two steps,
-- 0 (the section) and 1 ("Auto-Advance"), and a stored song looping its section puts it on 0.
local kadro = src:nth_plugin(0)
local plug = kadro:to_insert():plugin(0)
local section = nil
for i = 0, plug:parameter_count() - 1 do
  local ok = false
  local n = plug:nth_parameter(i, ok)
  if plug:parameter_label(n) == "Section" then
    local control = kadro:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, n), false)
    section = control:get_value()
  end
end
assert(section ~= nil, "Kadro has no Section parameter")
print("Kadro Section", section)
assert(section < 0.5, "Kadro's Section parameter is on Auto-Advance, not on the song's section")

-- Kadro, then the latency probe, then the logger (add_latency_probe.lua put them there)
local names = {}
for i = 0, 3 do
  local proc = src:nth_plugin(i)
  if proc:isnil() then break end
  print("plugin", i, proc:name())
  table.insert(names, proc:name())
end
assert(table.concat(names, " ") == "Kadro KadroLatencyProbe KadroMidiLogger", "the track's plug-ins are not Kadro, the probe and the logger")

-- the bound is for a hang only
local function waitFor(what, seconds, done)
  for _ = 1, seconds * 100 do
    if done() then return end
    ARDOUR.LuaAPI.usleep(10000)
  end
  error("waited in vain for " .. what)
end

-- The host compensates once it has taken the probe's latency into the track's. It pre-rolls the
-- plug-ins before the latency at the start of play by the session's latency, which it works out
-- as it loads the session; on a loaded machine it sometimes never does (still 0 after minutes,
-- in 5 of 12 runs with six at once; none of 12 with two), and then starts them at the loop
-- start plus the latency. Play starts either way: check_loop_passes.py tells the two apart.
waitFor("the track's latency", 30, function() return src:signal_latency() > 0 end)
print("track latency", src:signal_latency())
assert(src:signal_latency() == latency, "the track's latency is not the probe's " .. latency .. " samples")
for _ = 1, 500 do
  if Session:worst_latency_preroll() >= latency then break end
  ARDOUR.LuaAPI.usleep(10000)
end
print("session latency pre-roll", Session:worst_latency_preroll())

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
waitFor(jumps .. " jumps back", 200, function() return jumpsBack() >= jumps end)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
waitFor("the stop", 30, function() return not Session:transport_rolling() end)
print("LOOPED", jumpsBack())
close_session()
