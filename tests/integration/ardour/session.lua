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
