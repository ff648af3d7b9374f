-- Makes an Ardour 7 session headless (ardour7-lua, the "None (Dummy)"
-- backend, no JACK): the tempo map at BPM from the start, one MIDI track
-- with orvaly from LV2_PATH, and a MIDI region at the timeline's start
-- holding the notes that NOTES (a Lua file of note(...) calls) gives.
--
-- Environment: SESSION_DIR, SESSION_NAME, BPM, LENGTH_FRAMES, NOTES.
local dir = assert(os.getenv("SESSION_DIR"))
local name = assert(os.getenv("SESSION_NAME"))
local bpm = assert(tonumber(os.getenv("BPM")))
local length = assert(math.tointeger(tonumber(os.getenv("LENGTH_FRAMES"))))

AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir, name, 44100), "the session could not be made")

local map = Temporal.TempoMap.fetch_writable()
map:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
Temporal.TempoMap.update(map)

local orvaly = ARDOUR.LuaAPI.new_plugin_info("urn:orvaly:instrument", ARDOUR.PluginType.LV2)
assert(not orvaly:isnil(), "no urn:orvaly:instrument on LV2_PATH")
local tracks = Session:new_midi_track(
  ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
  true, orvaly, nil, nil, 1, "orvaly", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true, false)
local track
for t in tracks:iter() do track = t end
assert(track, "no MIDI track")

-- A bounce of the empty track gives an empty MIDI region of the length;
-- the notes go into its model.
local region = track:bounce_range(0, length, ARDOUR.InterThreadInfo(),
                                  ARDOUR.LuaAPI.nil_proc(), false, "")
assert(not region:isnil() and not region:to_midiregion():isnil(), "no MIDI region")
local model = region:to_midiregion():model()
local diff = model:new_note_diff_command("piece")
local ticks = Temporal.ticks_per_beat
-- Called by NOTES; times in the file's ticks, `division` to a beat.
function note(startTick, lengthTicks, channel, key, velocity)
  local function beats(fileTicks)
    assert(fileTicks * ticks % division == 0, "a time between Ardour's ticks")
    local t = fileTicks * ticks // division
    return Temporal.Beats(t // ticks, t % ticks)
  end
  diff:add(ARDOUR.LuaAPI.new_noteptr(channel, beats(startTick), beats(lengthTicks), key, velocity))
end
dofile(assert(os.getenv("NOTES")))
model:apply_command(Session, diff)
track:playlist():add_region(region, Temporal.timepos_t(0), 1, false)

print("latency", track:signal_latency())
Session:save_state("", false, false, false, false, false)
close_session()
