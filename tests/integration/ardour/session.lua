-- Shared by the scripts (loaded with dofile): Ardour's test backend and the saved session.

-- Starts Ardour's test backend (no sound card), which the scripts play and export on.
function start_test_engine()
  ARDOUR.config():set_hide_dummy_backend(false)
  AudioEngine:set_backend("None (Dummy)", "", "")
  AudioEngine:start(false)
end

-- Starts the backend and loads the session "check" in SESSION_DIR; returns its track "Src".
function load_check_session()
  start_test_engine()
  load_session(os.getenv("SESSION_DIR"), "check")
  local src = Session:route_by_name("Src")
  assert(not src:isnil(), "no Src track")
  return src
end

-- The bound is for a hang only.
function wait_for(what, seconds, done)
  for _ = 1, seconds * 100 do
    if done() then return end
    ARDOUR.LuaAPI.usleep(10000)
  end
  error("waited in vain for " .. what)
end

-- Kadro, then the plug-ins named after it (add_latency_probe.lua put them there), on "Src",
-- with the song's section chosen, not "Auto-Advance": with one section "Section" has two
-- steps, 0 (the section) and 1 ("Auto-Advance"), and a stored song looping its section puts it
-- on 0.
function check_kadro_then(src, after, what)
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

  local names = {}
  for i = 0, 3 do
    local proc = src:nth_plugin(i)
    if proc:isnil() then break end
    print("plugin", i, proc:name())
    table.insert(names, proc:name())
  end
  assert(table.concat(names, " ") == "Kadro " .. after, "the track's plug-ins are not " .. what)
end

-- Kadro, then the latency probe, then the MIDI logger.
function check_kadro_probe_and_logger(src)
  check_kadro_then(src, "KadroLatencyProbe KadroMidiLogger", "Kadro, the probe and the logger")
end

-- Kadro, then the MIDI logger, with no latency between them.
function check_kadro_and_logger(src)
  check_kadro_then(src, "KadroMidiLogger", "Kadro and the logger")
end

-- The host compensates once it has taken the probe's latency (KADRO_PROBE_LATENCY samples, read
-- by the probe from this process's environment) into the track's. It pre-rolls the plug-ins
-- before the latency at the start of play by the session's latency, which it works out as it
-- loads the session from the tracks whose outputs are connected: a session saved before Ardour
-- connected the track (seen on a loaded machine; create_session.lua waits for it) never gets
-- it, and Ardour then starts the plug-ins at the play start plus the latency. Play starts
-- either way: the checkers tell the two apart.
function wait_for_compensation(src, latency)
  wait_for("the track's latency", 30, function() return src:signal_latency() > 0 end)
  print("track latency", src:signal_latency())
  assert(src:signal_latency() == latency, "the track's latency is not the probe's " .. latency .. " samples")
  for _ = 1, 500 do
    if Session:worst_latency_preroll() >= latency then break end
    ARDOUR.LuaAPI.usleep(10000)
  end
  print("session latency pre-roll", Session:worst_latency_preroll())
end
