-- Loads the session made by create_gm_session.lua (with Kadro's song and the synth's sound
-- font stored in it) and exports what the session plays, as a user's Session > Export does:
-- the master bus from the start for SECONDS_ROLL seconds, into EXPORT_DIR as "drums.wav" with
-- Ardour's own "WAV @ session-rate" preset. Loading the saved session again is the point:
-- the connection and the patch must come back with it.
-- With MUTE_PARAMETER set, that host parameter of Kadro is switched on first, as a user would
-- in the mixer. KADRO_TRACK and SYNTH_TRACK name the tracks ("Kadro" and "Drums").
local secs = tonumber(os.getenv("SECONDS_ROLL") or "2")
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "session.lua")
start_test_engine()
load_session(os.getenv("SESSION_DIR"), "check")

local function plugin_named(track_name, plugin_name)
  local track = Session:route_by_name(track_name)
  assert(not track:isnil(), "no track " .. track_name)
  local i = 0
  while not track:nth_plugin(i):isnil() do
    if track:nth_plugin(i):display_name() == plugin_name then
      return track:nth_plugin(i), track
    end
    i = i + 1
  end
  error("no " .. plugin_name .. " on " .. track_name)
end

local kadro = plugin_named(os.getenv("KADRO_TRACK") or "Kadro", "Kadro")
local wanted = os.getenv("MUTE_PARAMETER")
if wanted then
  -- Ardour numbers only the input controls when setting one.
  local plug = kadro:to_insert():plugin(0)
  local control, found = 0, false
  for j = 0, plug:parameter_count() - 1 do
    if plug:parameter_is_control(j) and plug:parameter_is_input(j) then
      if plug:parameter_label(j) == wanted then
        found = ARDOUR.LuaAPI.set_processor_param(kadro, control, 1)
        break
      end
      control = control + 1
    end
  end
  assert(found, "no parameter " .. wanted)
  print("set", wanted, "On")
end

-- The synth loads its sound font in the background after the session is loaded and is silent
-- until then: a quiet note straight into it tells when it sounds (the track meter's first
-- channel is the track's MIDI, the next one the synth's left output). Then every sound on the
-- channel is switched off before the export.
local synth_processor, synth_track = plugin_named(os.getenv("SYNTH_TRACK") or "Drums", "ACE Fluid Synth")
local synth = synth_processor:to_insert()
local parser = ARDOUR.RawMidiParser()
local function send(bytes)
  for _, b in ipairs(bytes) do
    if parser:process_byte(b) then
      synth:write_immediate_event(Evoral.EventType.MIDI_EVENT, parser:buffer_size(), parser:midi_buffer())
    end
  end
end
local meter = synth_track:peak_meter()
local audio = meter:input_streams():n_midi()
local sounding = false
for _ = 1, 3000 do
  send({0x99, 37, 20})
  ARDOUR.LuaAPI.usleep(20000)
  send({0x89, 37, 0})
  if meter:meter_level(audio, ARDOUR.MeterType.MeterPeak) > -90 then sounding = true break end
end
assert(sounding, "ACE Fluid Synth never sounded")
send({0xB9, 120, 0})
ARDOUR.LuaAPI.usleep(500000)

local export = Session:simple_export()
assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no \"WAV @ session-rate\" export preset")
export:set_folder(os.getenv("EXPORT_DIR"))
export:set_name("drums")
export:set_range(0, math.floor(secs * Session:nominal_sample_rate()))
assert(export:check_outputs(), "the master bus has no outputs to export")
assert(export:run_export(), "the export failed")
print("EXPORTED")

-- Nothing from the session may outlive it.
export, kadro, synth_processor, synth_track, synth, meter = nil, nil, nil, nil, nil, nil
collectgarbage()
close_session()
