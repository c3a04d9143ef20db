-- Drives a headless Ardour 7 session for run-ardour.sh: ardour7-lua session.lua MODE SESSION_DIR [SECONDS]
--   record   creates the session with three stereo tracks ("dry", "vst3", "lv2") and records a take of SECONDS on
--            each (the dummy backend's silence), for the driver to overwrite with the voice
--   process  puts the plug-in on "vst3" and "lv2" (each in its format), sets it, bounces the tracks in every state
--            the test judges (values set, Range automated, own Bypass, the DAW's bypass and deactivation), leaves
--            the automation on and saves
--   reload   opens the saved session afresh, reads the values back and bounces again
--   control  the same session work as process without any plug-in: tells a crash of the DAW from one of ours
-- Lines starting with "@@" are the results: "@@ bounce TRACK LABEL FILE_L,FILE_R", "@@ value TRACK ID VALUE",
-- "@@ take TRACK FILE_L,FILE_R LENGTH". Any failure raises a Lua error (non-zero exit).

-- ardour7-lua gives the script no arg[0]: the shared part is found beside this file by its own source name.
dofile (debug.getinfo (1, "S").source:sub (2):match ("^(.*/)") .. "daw.lua")

local mode, dir, seconds = arg[1], arg[2], tonumber (arg[3] or "4")
local uri = "https://ryvane.audio/lv2/velloran-zuzov-lite"
local rate = 48000
local step_at = 1.5 -- where the Range automation steps from 0 to 24 dB, in seconds

-- The values the test sets, in plain units, and how VST3's 0..1 reaches them (frequency on its logarithmic curve).
local plain = { freq = 5000, thr = -30, range = 12 }
local function normalised (id, v)
	if id == "freq" then return math.log (v / 2000) / math.log (12000 / 2000) end
	if id == "thr" then return (v + 60) / 60 end
	if id == "range" then return v / 24 end
	return v
end
local function from_normalised (id, n)
	if id == "freq" then return 2000 * (12000 / 2000) ^ n end
	if id == "thr" then return n * 60 - 60 end
	if id == "range" then return n * 24 end
	return n
end

local function track (tname)
	local r = Session:route_by_name (tname)
	assert (not r:isnil (), "no track " .. tname)
	return r:to_track ()
end

local function files_of (region)
	local paths = {}
	for c = 0, region:to_audioregion ():n_channels () - 1 do
		paths[#paths + 1] = region:source (c):to_filesource ():path ()
	end
	return table.concat (paths, ",")
end

local function bounce (tname, label)
	local region = track (tname):bounce (ARDOUR.InterThreadInfo (), tname .. "-" .. label)
	assert (not region:isnil (), "bounce failed: " .. tname .. " " .. label)
	emit ("bounce", tname, label, files_of (region))
end


local function plugin_of (tname)
	local proc = track (tname):nth_plugin (0)
	assert (not proc:isnil (), "no plug-in on " .. tname)
	return proc
end

local function set (proc, format, id, v)
	control (proc, id):set_value (format == "vst3" and normalised (id, v) or v, PBD.GroupControlDisposition.NoGroup)
end

local function value (proc, format, id)
	local v = control (proc, id):get_value ()
	return format == "vst3" and from_normalised (id, v) or v
end


local function insert (format)
	local plugins = ARDOUR.LuaAPI.list_plugins ()
	local wanted = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	for p in plugins:iter () do
		if p.name == name and p.type == wanted then
			local proc = ARDOUR.LuaAPI.new_plugin (Session, p.unique_id, p.type, "")
			assert (not proc:isnil (), "cannot instantiate the " .. format .. " plug-in")
			assert (track (format):add_processor_by_index (proc, 0, nil, true) == 0, "cannot add the " .. format .. " plug-in")
			return proc
		end
	end
	error ("the DAW does not list the " .. format .. " plug-in")
end

local function automate_range (proc, format)
	local ac = control (proc, "range")
	local low, high = 0, format == "vst3" and 1 or 24
	local al = ac:alist ()
	local at = function (s) return Temporal.timepos_t (math.floor (s * rate)) end
	al:add (at (0), low, false, false)
	al:add (at (step_at), low, false, false)
	-- Plug-in automation runs in musical time: points a sample apart merge, so the step is a 5 ms ramp.
	al:add (at (step_at + 0.005), high, false, false)
	al:add (at (seconds), high, false, false)
	ac:set_automation_state (ARDOUR.AutoState.Play)
end

if mode == "record" then
	assert (create_session (dir, "daw", rate), "cannot create the session")
	local tracks = Session:new_audio_track (2, 2, nil, 3, "take", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local names = { "dry", "vst3", "lv2" }
	local i = 0
	for t in tracks:iter () do
		i = i + 1
		t:set_name (names[i])
		t:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	end
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	-- The dummy backend falls behind the clock on a busy machine: wait for the transport, not for the time.
	for _ = 1, 600 do
		if Session:transport_sample () >= seconds * rate then break end
		sleep (0.05)
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	-- The takes become regions once the transport has stopped and the butler has written them: wait for that.
	local function takes ()
		local n = 0
		for _, tn in ipairs (names) do
			for _ in track (tn):playlist ():region_list ():iter () do n = n + 1; break end
		end
		return n
	end
	for _ = 1, 1200 do
		if not Session:transport_rolling () and takes () == #names then break end
		sleep (0.05)
	end
	for _, n in ipairs (names) do
		local regions = track (n):playlist ():region_list ()
		local region, count = nil, 0
		for r in regions:iter () do region = r; count = count + 1 end
		assert (count == 1, "expected one take on " .. n .. ", found " .. count)
		emit ("take", n, files_of (region), region:length ():samples ())
	end
	Session:save_state ("", false, false, false, false, false)
	close_session ()

elseif mode == "process" or mode == "control" then
	assert (load_session (dir, "daw"), "cannot load the session")
	local formats = mode == "process" and { "vst3", "lv2" } or {}
	local procs = {}
	for _, f in ipairs (formats) do
		procs[f] = insert (f)
		for id, v in pairs (plain) do set (procs[f], f, id, v) end
	end
	settle ()
	bounce ("dry", "input")
	for _, f in ipairs (formats) do
		for id, _ in pairs (plain) do emit ("value", f, id, value (procs[f], f, id)) end
		emit ("latency", f, procs[f]:signal_latency ())
		bounce (f, "set")
	end
	for _, f in ipairs (formats) do automate_range (procs[f], f) end
	settle ()
	for _, f in ipairs (formats) do bounce (f, "automated") end

	for _, f in ipairs (formats) do set (procs[f], f, "bypass", 1) end
	settle ()
	for _, f in ipairs (formats) do
		emit ("value", f, "bypass", value (procs[f], f, "bypass"))
		bounce (f, "own-bypass")
		set (procs[f], f, "bypass", 0)
	end

	-- The DAW's bypass button, and the processor deactivated.
	for _, f in ipairs (formats) do procs[f]:to_insert ():enable (false) end
	settle ()
	for _, f in ipairs (formats) do bounce (f, "daw-bypass"); procs[f]:to_insert ():enable (true) end
	for _, f in ipairs (formats) do procs[f]:deactivate () end
	settle ()
	for _, f in ipairs (formats) do bounce (f, "deactivated"); procs[f]:activate () end
	settle ()

	Session:save_state ("", false, false, false, false, false)
	close_session ()

elseif mode == "reload" then
	assert (load_session (dir, "daw"), "cannot load the saved session")
	settle ()
	for _, f in ipairs ({ "vst3", "lv2" }) do
		local proc = plugin_of (f)
		emit ("active", f, proc:active () and 1 or 0)
		emit ("automation", f, control (proc, "range"):automation_state (), control (proc, "range"):alist ():size ())
		if f == "vst3" then
			for _, id in ipairs ({ "freq", "thr", "bypass" }) do emit ("value", f, id, value (proc, f, id)) end
		end
		bounce (f, "reloaded")
	end
	close_session ()
else
	error ("unknown mode " .. tostring (mode))
end
