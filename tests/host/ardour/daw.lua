-- Shared by the DAW suites' session scripts (session.lua, presets.lua): loaded with dofile from beside them, after
-- the edition's table (edition.mjs writes it: name, uri, and its host parameters with label, kind, range and curve).

function load_edition (file)
	dofile (file)
	name = edition.name
	labels, params = {}, {}
	for _, p in ipairs (edition.params) do
		labels[p.id] = p.label
		params[p.id] = p
	end
end

-- A result line for the driver: "@@ " and the words.
function emit (...) print ("@@ " .. table.concat ({ ... }, " ")) end

-- Our parameter's control on the processor, by its label (VST3 parameters and LV2 patch properties alike).
function control (proc, id)
	local a = proc:to_automatable ()
	local params = a:all_automatable_params ()
	for p in params:iter () do
		local ac = a:automation_control (p, false)
		if not ac:isnil () and ac:desc ().label == labels[id] then return ac end
	end
	error ("no " .. id .. " control")
end

-- How VST3's 0..1 reaches a setting's plain value (the shell's curves: logarithmic, square-law or linear; a choice's
-- index in equal steps), and back.
function normalised (id, v)
	local p = params[id]
	if p.curve == "log" then return math.log (v / p.min) / math.log (p.max / p.min) end
	local t = (v - p.min) / (p.max - p.min)
	return p.curve == "square" and math.sqrt (t) or t
end
function from_normalised (id, n)
	local p = params[id]
	if p.curve == "log" then return p.min * (p.max / p.min) ^ n end
	if p.curve == "square" then return p.min + (p.max - p.min) * n * n end
	return p.min + (p.max - p.min) * n
end

-- Waits for the DAW to run its process cycles over SECONDS of audio (0.3 unless told): plug-in changes reach the
-- plug-in at its next run and its glides settle within that. The DAW's own count of processed samples is the clock,
-- so a slow machine only takes longer; the wall-clock bound is a safety net that fails loudly.
function settle (seconds)
	local engine = Session:engine ()
	local target = engine:processed_samples () + math.ceil ((seconds or 0.3) * Session:nominal_sample_rate ())
	for _ = 1, 3000 do
		if engine:processed_samples () >= target then return end
		sleep (0.01)
	end
	error ("the DAW ran no process cycles for 30 s")
end

-- Polls CONDITION until it holds, or fails after SECONDS of wall-clock (a safety net; the DAW's events set the pace).
function wait_for (what, condition, seconds)
	for _ = 1, math.ceil ((seconds or 30) / 0.02) do
		if condition () then return end
		sleep (0.02)
	end
	error ("timed out waiting for " .. what)
end
