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
