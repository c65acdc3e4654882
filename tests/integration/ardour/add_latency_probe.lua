-- Puts the latency probe and then the MIDI logger after Kadro on "Src" in the saved session and
-- saves it, so the session that plays them loads with them, as a user's song would. With
-- KADRO_PROBE_LATENCY 0 the logger alone follows Kadro: no latency at all on the track. Ardour
-- pre-rolls the plug-ins before a latency at the start of play by the session's latency, which
-- it works out as it loads a session. Added to a loaded session, the probe's latency reached the
-- track at once but the session's late or never (late in 2 of 12 runs on an idle machine, never
-- in a run beside another test), and play then started without the pre-roll. Loading the
-- session again in the same process crashed or hung Ardour's Lua tool, so this is a process of
-- its own.
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "session.lua")
local src = load_check_session()
-- after Kadro (the first plug-in), in this order: the logger sees what follows the latency
local names = { "KadroLatencyProbe", "KadroMidiLogger" }
if tonumber(os.getenv("KADRO_PROBE_LATENCY")) == 0 then names = { "KadroMidiLogger" } end
for index, name in ipairs(names) do
  local proc = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType.VST3, "")
  assert(not proc:isnil(), name .. " not found")
  assert(src:add_processor_by_index(proc, index, nil, true) == 0, "could not add " .. name)
end
Session:save_state("", false, false, false, false, false)
print("SESSION SAVED")
close_session()
