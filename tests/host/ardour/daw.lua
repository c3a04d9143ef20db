-- Shared by the DAW suites' session scripts (session.lua, presets.lua): loaded with dofile from beside them.

name = "Velloran Zuzov Lite"
labels = { freq = "Frequency", thr = "Threshold", range = "Range", bypass = "Bypass" }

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

-- Lets the engine run SECONDS of audio: plug-in changes reach a plug-in at its next run, and the dummy backend runs
-- its cycles only as fast as a loaded machine lets it, so this counts the samples it processed, not the clock's time
-- (bounded, so a stopped engine fails the step that needed it rather than hanging).
function settle (seconds)
	local from = AudioEngine:processed_samples ()
	local want = math.floor ((seconds or 0.3) * Session:nominal_sample_rate ())
	for _ = 1, 1200 do
		if AudioEngine:processed_samples () - from >= want then return end
		sleep (0.02)
	end
end
