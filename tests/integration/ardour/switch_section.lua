-- Loads the session (Kadro on "Src" with a stored song), records what Kadro emits on a new
-- track "Rec", and moves Kadro's "Section" parameter to SECTION_VALUE while the transport
-- rolls: as automation (MOVE=automation: a step in the parameter's automation lane at
-- MOVE_BEAT, played by the audio thread) or as a moved control (MOVE=control: set from this
-- thread once the transport has passed MOVE_BEAT). The roll ends once the transport has passed
-- STOP_BEAT. Positions, and the take after the stop, are waited for, not the clock.
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "take.lua")
local move = os.getenv("MOVE")
local value = tonumber(os.getenv("SECTION_VALUE"))
local moveBeat = tonumber(os.getenv("MOVE_BEAT"))
local stopBeat = tonumber(os.getenv("STOP_BEAT"))
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "session.lua")
local src = load_check_session()

local samplesPerBeat = Session:nominal_sample_rate() * 60 / 120   -- Ardour's default tempo
local proc = src:nth_plugin(0)
local plug = proc:to_insert():plugin(0)
local section = -1
for i = 0, plug:parameter_count() - 1 do
  local ok = false
  if plug:parameter_label(plug:nth_parameter(i, ok)) == "Section" then section = i end
end
assert(section >= 0, "no Section parameter")

local midi1 = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local rec = Session:new_midi_track(midi1, midi1, false, ARDOUR.PluginInfo(), nil, nil, 1, "Rec", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front()
rec:input():disconnect_all(nil)
print("connect:", rec:input():connect(rec:input():midi(0), src:output():midi(0):name(), nil))
rec:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)

if move == "automation" then
  local ok = false
  local control = proc:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, plug:nth_parameter(section, ok)), false)
  local list = control:alist()
  -- "Section" is continuous to the host, which ramps between points (and drops a point right
  -- beside another): a near step, from 0.01 beat before the move, crossing half-way before it
  local at = math.floor(moveBeat * samplesPerBeat)
  local hold = math.floor(samplesPerBeat / 100)
  list:add(Temporal.timepos_t(0), 0, false, true)
  list:add(Temporal.timepos_t(at - hold), 0, false, true)
  list:add(Temporal.timepos_t(at), value, false, true)
  control:set_automation_state(ARDOUR.AutoState.Play)
end

local function waitForBeat(beat)
  for _ = 1, 6000 do
    if Session:transport_sample() >= beat * samplesPerBeat then return end
    ARDOUR.LuaAPI.usleep(10000)
  end
  error("the transport did not reach beat " .. beat)
end

ARDOUR.LuaAPI.usleep(200000)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)

if move == "control" then
  -- the move falls between the two positions read around it
  waitForBeat(moveBeat)
  local before = Session:transport_sample()
  assert(ARDOUR.LuaAPI.set_processor_param(proc, section, value), "the host refused the value")
  print(string.format("MOVED %d %d", before, Session:transport_sample()))
else
  local at = math.floor(moveBeat * samplesPerBeat)
  print(string.format("MOVED %d %d", at, at))
end

waitForBeat(stopBeat)
local r = stop_and_take(rec, true)
-- where the take's source, and so its first note time, starts on the timeline
print("region", r:name(), "start", r:position():samples() - r:start():samples())
for note in ARDOUR.LuaAPI.note_list(r:to_midiregion():model()):iter() do
  print(string.format("  note %d time(beats) %s", note:note(), note:time():str()))
end
print("SAMPLES PER BEAT", samplesPerBeat)
close_session()
