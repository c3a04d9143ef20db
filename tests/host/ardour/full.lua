-- Drives a headless Ardour 7 session for run-full.sh, with the full edition: ardour7-lua full.lua MODE SESSION_DIR
--   process  puts the plug-in on "vst3" and "lv2" (each in its format), lists its controls' labels and LV2 ranges,
--            moves Look-ahead to 6 ms (the DAW's latency must follow), bounces, then automates Reduce from Wideband
--            to Dynamic bell at 1.5 s, bounces again and saves
--   reload   opens the saved session afresh and reports the latency, the automation and the sound again
-- The session is the one session.lua's "record" made. Results as "@@" lines, as session.lua has them.

dofile (debug.getinfo (1, "S").source:sub (2):match ("^(.*/)") .. "daw.lua")

name = "Velloran Zuzov"
labels = {
	freq = "Frequency", width = "Width", thr = "Threshold", range = "Range", rel = "Release", mix = "Mix",
	out = "Output", look = "Lookahead", link = "Stereo link", mode = "Reduce", detect = "Detect", bypass = "Bypass",
	key = "Key"
}
-- Each setting's plain range, from the settings table, for LV2's plain controls.
local ranges = {
	freq = { 2000, 12000 }, width = { 0.3, 3 }, thr = { -60, 0 }, range = { 0, 24 }, rel = { 10, 500 },
	mix = { 0, 100 }, out = { -24, 24 }, look = { 0, 10 }, link = { 0, 100 }, mode = { 0, 2 }, detect = { 0, 1 },
	bypass = { 0, 1 }, key = { 0, 1 }
}

local mode, dir = arg[1], arg[2]
local rate = 48000
local step_at = 1.5
local seconds = 4

-- VST3's 0..1 for the two settings the test moves: Look-ahead on its square-law curve from 0, a choice by its step.
local function normalised (id, v)
	if id == "look" then return math.sqrt (v / 10) end
	if id == "mode" then return v / 2 end
	return v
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

local function set (proc, format, id, v)
	control (proc, id):set_value (format == "vst3" and normalised (id, v) or v, PBD.GroupControlDisposition.NoGroup)
end

local function settle () sleep (0.3) end

-- The DAW takes a new latency at its next cycles: wait for it, bounded.
local function latency_of (proc, want)
	for _ = 1, 100 do
		if proc:signal_latency () == want then break end
		sleep (0.05)
	end
	return proc:signal_latency ()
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

local function automate_mode (proc, format)
	local ac = control (proc, "mode")
	local low, high = 0, format == "vst3" and 1 or 2
	local al = ac:alist ()
	local at = function (s) return Temporal.timepos_t (math.floor (s * rate)) end
	al:add (at (0), low, false, false)
	al:add (at (step_at), low, false, false)
	al:add (at (step_at + 0.005), high, false, false)
	al:add (at (seconds), high, false, false)
	ac:set_automation_state (ARDOUR.AutoState.Play)
end

if mode == "process" then
	assert (load_session (dir, "daw"), "cannot load the session")
	local procs = {}
	for _, f in ipairs ({ "vst3", "lv2" }) do
		procs[f] = insert (f)
		for id, label in pairs (labels) do
			local ok, ac = pcall (control, procs[f], id)
			local found = ok and 1 or 0
			local low, high = "-", "-"
			if ok and f == "lv2" then low, high = ac:desc ().lower, ac:desc ().upper end
			emit ("label", f, id, found, low, high, ranges[id][1], ranges[id][2])
		end
		emit ("latency-before", f, procs[f]:signal_latency ())
		set (procs[f], f, "look", 6)
	end
	settle ()
	for _, f in ipairs ({ "vst3", "lv2" }) do
		emit ("latency", f, latency_of (procs[f], 288))
		bounce (f, "look")
	end
	for _, f in ipairs ({ "vst3", "lv2" }) do automate_mode (procs[f], f) end
	settle ()
	for _, f in ipairs ({ "vst3", "lv2" }) do bounce (f, "mode-automated") end
	Session:save_state ("", false, false, false, false, false)
	close_session ()

elseif mode == "key" then
	-- The key routed: the plug-in on "lv2" (whose take the driver made a low tone) keyed from the "dry" track's voice
	-- through its Sidechain input. Its output is recorded live (a bounce renders the track alone, without what
	-- other tracks send), once at Key Sidechain and once at Key Input, each onto a track of its own.
	assert (load_session (dir, "daw"), "cannot load the session")
	-- The recorded tracks are still armed from their take: they must play it back, not record again.
	for _, n in ipairs ({ "dry", "vst3", "lv2" }) do
		track (n):rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	end
	local proc = insert ("lv2")
	set (proc, "lv2", "mode", 0)
	local pi = proc:to_insert ()
	assert (track ("lv2"):add_sidechain (proc), "cannot add a sidechain input")
	local sc = pi:sidechain_input ()
	assert (not sc:isnil (), "no sidechain input")
	local dry = track ("dry"):output ()
	local n = sc:n_ports ():n_audio ()
	for c = 0, n - 1 do
		assert (sc:audio (c):connect (dry:audio (math.min (c, 1)):name ()) == 0, "cannot route the key")
	end
	emit ("key-ports", n)
	local caps = Session:new_audio_track (2, 2, nil, 2, "cap", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local names, i = { "keyed", "unkeyed" }, 0
	for t in caps:iter () do
		i = i + 1
		t:set_name (names[i])
		t:input ():disconnect_all (nil)
		for c = 0, 1 do
			assert (t:input ():audio (c):connect (track ("lv2"):output ():audio (c):name ()) == 0, "cannot route the capture")
		end
	end
	for _, capture in ipairs (names) do
		set (proc, "lv2", "key", capture == "keyed" and 1 or 0)
		track (capture):rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
		settle ()
		Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
		sleep (0.5)
		Session:maybe_enable_record (false)
		Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		for _ = 1, 600 do
			if Session:transport_sample () >= seconds * rate then break end
			sleep (0.05)
		end
		Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
		sleep (1)
		Session:disable_record (false, false)
		track (capture):rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
		local regions = track (capture):playlist ():region_list ()
		local region = nil
		for r in regions:iter () do region = r end
		assert (region ~= nil, "nothing recorded on " .. capture)
		emit ("capture", capture, files_of (region))
	end
	close_session ()

elseif mode == "reload" then
	assert (load_session (dir, "daw"), "cannot load the saved session")
	settle ()
	for _, f in ipairs ({ "vst3", "lv2" }) do
		local proc = track (f):nth_plugin (0)
		assert (not proc:isnil (), "no plug-in on " .. f)
		emit ("latency", f, latency_of (proc, 288))
		emit ("automation", f, control (proc, "mode"):automation_state (), control (proc, "mode"):alist ():size ())
		bounce (f, "reloaded")
	end
	close_session ()
else
	error ("unknown mode " .. tostring (mode))
end
