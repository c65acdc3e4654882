-- Loads the session (Kadro on "Src" with a stored song, then the latency probe, unless
-- KADRO_PROBE_LATENCY is 0, and the MIDI logger), turns the session's count-in on and records
-- what "Src" sends on a second, record-armed MIDI track from the playhead at START_BEAT: Ardour
-- counts in up to two bars before the timeline rolls. Recording ends once the logger has seen
-- the roll reach STOP_BEAT; its lines are waited for, not the clock. The take is printed for
-- the record; check_count_in.py reads the logger's log.
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "take.lua")
local startBeat = tonumber(os.getenv("START_BEAT"))
local stopBeat = tonumber(os.getenv("STOP_BEAT"))
local logPath = os.getenv("KADRO_MIDI_LOG")
local latency = tonumber(os.getenv("KADRO_PROBE_LATENCY"))
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "session.lua")
local src = load_check_session()
if latency == 0 then
  check_kadro_and_logger(src)
  print("track latency", src:signal_latency())
  assert(src:signal_latency() == 0, "the track has latency without the probe")
else
  check_kadro_probe_and_logger(src)
  wait_for_compensation(src, latency)
end

local samplesPerBeat = Session:nominal_sample_rate() * 60 / 120   -- Ardour's default tempo

-- the count-in starts from wherever the playhead stands, so it is put there before recording
local at = math.floor(startBeat * samplesPerBeat + 0.5)
if Session:transport_sample() ~= at then
  Session:request_locate(at, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  wait_for("the playhead at beat " .. startBeat, 30, function() return Session:transport_sample() == at end)
end

local midi1 = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
-- the list holds the track: front() hands out a reference into it, which the garbage collector
-- left dangling once the list was gone (a crash at the take, after the log was read a while)
local tracks = Session:new_midi_track(midi1, midi1, false, ARDOUR.PluginInfo(), nil, nil, 1, "Rec", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false)
local rec = tracks:front()
rec:input():disconnect_all(nil)
print("connect:", rec:input():connect(rec:input():midi(0), src:output():midi(0):name(), nil))
rec:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)

-- Ardour counts in only when it starts rolling while recording
Session:cfg():set_count_in(true)
print("count-in", Session:cfg():get_count_in(), "playhead", Session:transport_sample())
Session:maybe_enable_record(false)
wait_for("record enabled", 30, function() return Session:record_status() == ARDOUR.Session.RecordState.Enabled end)

-- the furthest the logger has seen the host play, in samples of its timeline
local function reached()
  local file = io.open(logPath, "r")
  if file == nil then return nil end
  -- the logger may be half-way through its last line
  local text = file:read("a"):match("^(.*\n)") or ""
  file:close()
  local last = nil
  for position, length in text:gmatch("block (%S+) (%d+)") do
    last = tonumber(position) + tonumber(length)
  end
  return last
end

Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
wait_for("the roll past beat " .. stopBeat, 120, function()
  local at = reached()
  return at ~= nil and at >= stopBeat * samplesPerBeat
end)
local r = stop_and_take(rec, true)
print("region", r:name(), "start", r:position():samples() - r:start():samples())
local shown = 0
for note in ARDOUR.LuaAPI.note_list(r:to_midiregion():model()):iter() do
  shown = shown + 1
  if shown > 8 then break end
  print(string.format("  take note %d vel %d time(beats) %s", note:note(), note:velocity(), note:time():str()))
end
print("RECORDED")
close_session()
