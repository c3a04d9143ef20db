-- Drives a headless Ardour 7 session for run-ardour.sh: ardour7-lua session.lua MODE SESSION_DIR SECONDS EDITION_LUA
--   record   creates the session with a stereo track per name in edition.tracks ("dry", "vst3", "lv2", and for
--            the key input "key" and the keyed tracks) and records a take of SECONDS on each (the dummy backend's
--            silence), for the driver to overwrite
--   process  puts the plug-in on "vst3" and "lv2" (each in its format), sets edition.set, bounces the tracks in
--            every state the test judges (values set, Range automated, and where the edition has them Reduce
--            automated and a look-ahead move; own Bypass, the DAW's bypass and deactivation), leaves the
--            automation on and saves
--   reload   opens the saved session afresh, reads the values back and bounces again
--   control  the same session work as process without any plug-in: tells a crash of the DAW from one of ours
--   key      (an edition with a key input) on each "keyed-F" and "unkeyed-F" track, the plug-in in format F with
--            edition.keyed, Key at Sidechain and at Input; a send from "key" feeds each plug-in's sidechain input;
--            the tracks' outputs are recorded in real time ("cap-..." tracks): a bounce renders one track alone,
--            without what reaches its sidechain from another
-- Lines starting with "@@" are the results: "@@ bounce TRACK LABEL FILE_L,FILE_R", "@@ value TRACK ID VALUE",
-- "@@ take TRACK FILE_L,FILE_R LENGTH", "@@ param FORMAT ID LABEL LOWER UPPER NORMAL", "@@ latency FORMAT WHAT N".
-- Any failure raises a Lua error (non-zero exit).

-- ardour7-lua gives the script no arg[0]: the shared part is found beside this file by its own source name.
dofile (debug.getinfo (1, "S").source:sub (2):match ("^(.*/)") .. "daw.lua")

local mode, dir, seconds = arg[1], arg[2], tonumber (arg[3] or "4")
load_edition (arg[4])
local rate = 48000
local step_at = 1.5 -- where the automation steps (Range from 0 to 24 dB, Reduce from Wideband to Dynamic bell), in s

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

-- The regions on the track's playlist now (the list the DAW gives is a copy).
local function regions_of (tname)
	local list, regions = track (tname):playlist ():region_list (), {}
	for r in list:iter () do regions[#regions + 1] = r end
	return regions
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

local function insert (format, tname)
	local plugins = ARDOUR.LuaAPI.list_plugins ()
	local wanted = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	for p in plugins:iter () do
		if p.name == name and p.type == wanted then
			local proc = ARDOUR.LuaAPI.new_plugin (Session, p.unique_id, p.type, "")
			assert (not proc:isnil (), "cannot instantiate the " .. format .. " plug-in")
			assert (track (tname or format):add_processor_by_index (proc, 0, nil, true) == 0, "cannot add the " .. format .. " plug-in")
			return proc
		end
	end
	error ("the DAW does not list the " .. format .. " plug-in")
end

-- A step of ID from LOW to HIGH (plain units) at step_at, played. Plug-in automation runs in musical time: points a
-- sample apart merge, so the step is a 5 ms ramp.
local function automate (proc, format, id, low, high)
	local ac = control (proc, id)
	if format == "vst3" then low, high = normalised (id, low), normalised (id, high) end
	local al = ac:alist ()
	local at = function (s) return Temporal.timepos_t (math.floor (s * rate)) end
	al:add (at (0), low, false, false)
	al:add (at (step_at), low, false, false)
	al:add (at (step_at + 0.005), high, false, false)
	al:add (at (seconds), high, false, false)
	ac:set_automation_state (ARDOUR.AutoState.Play)
end

local function has (id) return params[id] ~= nil end

-- The processor's and the track's latency, once the DAW has taken up what the plug-in reports (SAMPLES).
local function latency_becomes (format, samples)
	local proc = plugin_of (format)
	wait_for (format .. " latency " .. samples, function ()
		return proc:signal_latency () == samples and track (format):signal_latency () == samples
	end, 20)
end

local function emit_latency (format)
	emit ("latency", format, "plugin", plugin_of (format):signal_latency ())
	emit ("latency", format, "track", track (format):signal_latency ())
end

-- Records what the named tracks put out onto new tracks ("cap-NAME"), played from the start for SECONDS.
local function record_outputs (names)
	for t in Session:get_tracks ():iter () do
		t:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	end
	local caps = Session:new_audio_track (2, 2, nil, #names, "cap", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local i = 0
	for cap in caps:iter () do
		i = i + 1
		cap:set_name ("cap-" .. names[i])
		local from = track (names[i]):output ()
		for c = 0, 1 do
			cap:input ():nth (c):disconnect_all ()
			assert (cap:input ():nth (c):connect (from:nth (c):name ()) == 0, "cannot connect cap-" .. names[i])
		end
		cap:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	end
	Session:goto_start (false)
	settle ()
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait_for ("the transport to play", function () return Session:transport_sample () >= seconds * rate end, 120)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	for _, n in ipairs (names) do
		local cap = track ("cap-" .. n)
		wait_for ("the take on cap-" .. n, function () return #regions_of ("cap-" .. n) == 1 end)
		emit ("capture", n, files_of (regions_of ("cap-" .. n)[1]))
	end
end

if mode == "record" then
	assert (create_session (dir, "daw", rate), "cannot create the session")
	local names = edition.tracks
	local tracks = Session:new_audio_track (2, 2, nil, #names, "take", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local i = 0
	for t in tracks:iter () do
		i = i + 1
		t:set_name (names[i])
		t:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	end
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	-- The dummy backend falls behind the clock on a busy machine: wait for the transport, not for the time.
	wait_for ("the transport to play", function () return Session:transport_sample () >= seconds * rate end, 120)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	for _, n in ipairs (names) do
		wait_for ("the take on " .. n, function () return #regions_of (n) >= 1 end)
		local regions = regions_of (n)
		assert (#regions == 1, "expected one take on " .. n .. ", found " .. #regions)
		emit ("take", n, files_of (regions[1]), regions[1]:length ():samples ())
	end
	Session:save_state ("", false, false, false, false, false)
	close_session ()

elseif mode == "process" or mode == "control" then
	assert (load_session (dir, "daw"), "cannot load the session")
	local formats = mode == "process" and { "vst3", "lv2" } or {}
	local procs = {}
	for _, f in ipairs (formats) do
		procs[f] = insert (f)
		for id, v in pairs (edition.set) do set (procs[f], f, id, v) end
	end
	settle ()
	bounce ("dry", "input")
	for _, f in ipairs (formats) do
		for id, _ in pairs (edition.set) do emit ("value", f, id, value (procs[f], f, id)) end
		for _, p in ipairs (edition.params) do
			local d = control (procs[f], p.id):desc ()
			emit ("param", f, p.id, d.label:gsub (" ", "_"), d.lower, d.upper, d.normal)
		end
		emit ("latency", f, "inserted", procs[f]:signal_latency ())
		bounce (f, "set")
	end
	for _, f in ipairs (formats) do automate (procs[f], f, "range", 0, 24) end
	settle ()
	for _, f in ipairs (formats) do bounce (f, "automated") end

	if has ("mode") then
		-- Range holds its value again (its points kept), and the choice steps from Wideband to Dynamic bell.
		for _, f in ipairs (formats) do
			control (procs[f], "range"):set_automation_state (ARDOUR.AutoState.Off)
			set (procs[f], f, "range", edition.set.range)
			automate (procs[f], f, "mode", 0, 2)
		end
		settle ()
		for _, f in ipairs (formats) do bounce (f, "mode-automated") end
	end
	if has ("look") then
		-- The look-ahead moved: the DAW must take up the new latency for the plug-in and the track, and compensate it.
		for _, f in ipairs (formats) do set (procs[f], f, "look", edition.moved_look) end
		for _, f in ipairs (formats) do
			latency_becomes (f, math.floor (edition.moved_look * rate / 1000 + 0.5))
			emit_latency (f)
		end
		settle ()
		for _, f in ipairs (formats) do bounce (f, "look") end
	end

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
		local ac = control (proc, edition.automated)
		emit ("automation", f, ac:automation_state (), ac:alist ():size ())
		if has ("look") then
			latency_becomes (f, math.floor (edition.moved_look * rate / 1000 + 0.5))
			emit_latency (f)
		end
		if f == "vst3" then
			for _, id in ipairs (edition.read_back) do emit ("value", f, id, value (proc, f, id)) end
		end
		bounce (f, "reloaded")
	end
	close_session ()

elseif mode == "key" then
	assert (load_session (dir, "daw"), "cannot load the session")
	local names = {}
	for _, f in ipairs ({ "vst3", "lv2" }) do
		for _, keyed in ipairs ({ true, false }) do
			local tname = (keyed and "keyed-" or "unkeyed-") .. f
			local proc = insert (f, tname)
			for id, v in pairs (edition.keyed) do set (proc, f, id, v) end
			set (proc, f, "key", keyed and 1 or 0)
			-- The sidechain input the DAW gives a plug-in on request, fed by a send before the key track's fader.
			local t = track (tname)
			t:add_sidechain (proc)
			local pi = proc:to_plugininsert ()
			assert (not pi:sidechain_input ():isnil (), "no sidechain input on " .. tname)
			local send = ARDOUR.LuaAPI.new_send (Session, track ("key"), track ("key"):amp ())
			assert (not send:isnil (), "cannot add a send to " .. tname)
			local from, to = send:to_send ():output (), pi:sidechain_input ()
			emit ("sidechain", tname, to:n_ports ():n_audio (), pi:natural_input_streams ():n_audio (), send:active () and "active" or "inactive")
			for c = 0, from:n_ports ():n_audio () - 1 do
				local port = to:nth (math.min (c, to:n_ports ():n_audio () - 1))
				assert (from:nth (c):connect (port:name ()) == 0, "cannot connect the send to " .. tname)
			end
			names[#names + 1] = tname
		end
	end
	-- The key track's own output too: the control that the key plays while the plug-ins are judged.
	names[#names + 1] = "key"
	record_outputs (names)
	close_session ()
else
	error ("unknown mode " .. tostring (mode))
end
