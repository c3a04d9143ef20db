-- The factory presets in the DAW's preset list, for run-presets.sh: ardour7-lua presets.lua SESSION_DIR
-- Creates a session with one stereo track, lists the LV2 plug-in's presets as the DAW's plug-in list gives them
-- ("@@ listed lv2 LABEL" in its order), and for the VST3 plug-in too ("@@ listed vst3 LABEL"). Then, on the LV2
-- plug-in inserted in the track, bypassed and set away from every preset, it loads each preset by its label, saves
-- the session and keeps a copy of the plug-ins' saved states ("@@ loaded LABEL FOLDER", spaces in LABEL as "_").

-- ardour7-lua gives the script no arg[0]: the shared part is found beside this file by its own source name.
dofile (debug.getinfo (1, "S").source:sub (2):match ("^(.*/)") .. "daw.lua")

local dir = arg[1]

assert (create_session (dir, "presets", 48000), "cannot create the session")
local tracks = Session:new_audio_track (2, 2, nil, 1, "voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()

local lv2info = nil
local plugins = ARDOUR.LuaAPI.list_plugins ()
for p in plugins:iter () do
	if p.name == name then
		local format = p.type == ARDOUR.PluginType.LV2 and "lv2" or (p.type == ARDOUR.PluginType.VST3 and "vst3" or "other")
		local presets = p:get_presets (false)
		for r in presets:iter () do emit ("listed", format, r.label) end
		if format == "lv2" then lv2info = p end
	end
end
assert (lv2info, "the DAW does not list the LV2 plug-in")

local proc = ARDOUR.LuaAPI.new_plugin (Session, lv2info.unique_id, lv2info.type, "")
assert (not proc:isnil (), "cannot instantiate the LV2 plug-in")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot add the LV2 plug-in")
local plugin = proc:to_insert ():plugin (0)

-- A workspace away from every preset, bypassed by the plug-in's own Bypass.
for id, v in pairs ({ freq = 2345, thr = -33, range = 21, bypass = 1 }) do
	control (proc, id):set_value (v, PBD.GroupControlDisposition.NoGroup)
end
settle (0.3)

local presets = lv2info:get_presets (false)
for r in presets:iter () do
	local record = plugin:preset_by_label (r.label)
	assert (record, "no preset labelled " .. r.label)
	assert (plugin:load_preset (record), "the DAW cannot load " .. r.label)
	-- The plug-in takes the state at its next run. The DAW keeps no readable value for patch properties, so the
	-- plug-in's own state is saved with the session and kept aside for the driver to read.
	settle (0.5)
	Session:save_state ("", false, false, false, false, false)
	local kept = dir .. "/loaded-" .. r.label:gsub (" ", "_")
	assert (os.execute ("cp -r '" .. dir .. "/plugins' '" .. kept .. "'"), "cannot keep the saved state")
	emit ("loaded", (r.label:gsub (" ", "_")), kept)
end

close_session ()
