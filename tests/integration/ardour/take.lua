-- Shared by the recording scripts (loaded with dofile): ends the roll and returns one region
-- of the take, or stops the script when the recording track holds anything but one take.
--
-- The take reaches the recording track's playlist only once the transport has stopped and
-- Ardour's butler has written it, which a loaded machine delays: this waits for that state,
-- not for a time, and disables recording only then. A region's note list is its whole
-- source's, and Ardour may leave more than one region on the take's source (an empty one, and
-- on a loaded machine one more over the whole take): reading every region read the take twice.

-- The MIDI regions on the track's playlist, and those of them that hold any time.
local function regions_of(track)
  local all, timed = 0, {}
  for r in track:to_track():playlist():region_list():iter() do
    if not r:to_midiregion():isnil() then
      all = all + 1
      if r:length():samples() > 0 then table.insert(timed, r) end
    end
  end
  return all, timed
end

-- Where a region's source starts on the timeline: the same for every region of one take.
local function origin_of(r)
  return r:position():samples() - r:start():samples()
end

-- With expected false nothing was sent to the track, so no take will come: it is read once the
-- transport has stopped, and must hold nothing.
function stop_and_take(track, expected)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  local all, timed = 0, {}
  -- a bound for a hang only (two minutes)
  for _ = 1, 12000 do
    if Session:transport_stopped() then
      all, timed = regions_of(track)
      if #timed > 0 or not expected then break end
    end
    ARDOUR.LuaAPI.usleep(10000)
  end
  Session:disable_record(false, false)
  all, timed = regions_of(track)
  if not expected and #timed == 0 then
    print("TAKE REGIONS", all, "holding time", 0)
    return nil
  end

  -- Regions of one source that start it at the same place are views of one take: its notes
  -- are read once, through the region that starts earliest in the source.
  local first, keys = {}, {}
  for _, r in ipairs(timed) do
    print("  take region", r:name(), r:source(0):name(), "at", r:position():samples(),
          "from", r:start():samples(), "for", r:length():samples())
    local key = r:source(0):name() .. " " .. origin_of(r)
    if first[key] == nil then
      table.insert(keys, key)
      first[key] = r
    elseif r:start():samples() < first[key]:start():samples() then
      first[key] = r
    end
  end
  print("TAKE REGIONS", all, "holding time", #timed, "takes", #keys)
  assert(#keys > 0, "no take reached the recording track")
  assert(#keys == 1, "the recording track holds " .. #keys .. " takes, not one")
  return first[keys[1]]
end
