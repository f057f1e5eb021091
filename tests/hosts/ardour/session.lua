-- One step of the Ardour host test, run by ardour7-lua with Ardour's dummy
-- audio backend; one session per process. The step and its arguments come
-- from the environment (QUENMIRE_ARDOUR_*):
--
--   create  a 48 kHz session with one stereo track "Music" holding one region
--           of LENGTH frames without fades (bounced from the empty track, so
--           Ardour writes the region and its two mono sources itself; the
--           test then fills the source files with its music)
--   insert  QUENmire at the top of the track, its drive set to DRIVE dB
--           through Ardour's own control for the parameter, then saved
--   reopen  the saved session: prints what Ardour's control for the drive
--           holds, then inserts and removes a second QUENmire CYCLES times
--           while the transport rolls, checks that the engine and transport
--           still run, and saves
--   strip   removes every QUENmire from the track and saves (to tell a crash
--           of Ardour's from one of the plug-in's)
--
-- Prints "quenmire-ardour: KEY VALUE" lines for the test script; any failed
-- check raises an error (exit status 1).
io.stdout:setvbuf ("no")

local step = os.getenv ("QUENMIRE_ARDOUR_STEP")
local dir = os.getenv ("QUENMIRE_ARDOUR_SESSION_DIR")
local name = os.getenv ("QUENMIRE_ARDOUR_SESSION_NAME")
local format = os.getenv ("QUENMIRE_ARDOUR_FORMAT") -- "VST3" or "LV2"
local pluginId = os.getenv ("QUENMIRE_ARDOUR_PLUGIN") -- VST3 name or LV2 URI

local function report (key, value) print ("quenmire-ardour: " .. key .. " " .. tostring (value)) end

local pluginType = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
-- Ardour's automation types (libs/ardour/ardour/types.h); the Lua table
-- lacks the property one.
local pluginAutomation = ARDOUR.AutomationType.PluginAutomation
local pluginPropertyAutomation = 8

local function track (session)
	local route = session:route_by_name ("Music")
	assert (not route:isnil (), "no track 'Music' in the session")
	return route
end

local function newPlugin (session)
	local proc = ARDOUR.LuaAPI.new_plugin (session, pluginId, pluginType, "")
	assert (not proc:isnil (), "Ardour does not know the " .. format .. " plug-in " .. pluginId)
	return proc
end

local function isQuenmire (proc)
	return not proc:to_insert ():isnil () and proc:to_insert ():plugin (0):name () == "QUENmire"
end

-- Ardour's control for a plug-in parameter: for VST3 the control of the
-- parameter with that host name, for LV2 the control of the property with
-- that identifier. Returns the control and the VST3 parameter's index.
local function parameterControl (proc, hostName, id)
	local insert = proc:to_insert ()
	local automatable = insert:to_automatable ()
	if format == "LV2" then
		for urid = 0, 4096 do
			local c = automatable:automation_control (Evoral.Parameter (pluginPropertyAutomation, 0, urid), false)
			if not c:isnil () and c:name ():match (":" .. id .. "$") then
				return c, nil
			end
		end
		error ("no Ardour control for the LV2 property " .. id)
	end
	local plugin = insert:plugin (0)
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) and plugin:parameter_label (j) == hostName then
			local c = automatable:automation_control (Evoral.Parameter (pluginAutomation, 0, j), false)
			assert (not c:isnil (), "no Ardour control for the VST3 parameter " .. hostName)
			return c, j
		end
	end
	error ("no VST3 parameter named " .. hostName)
end

-- The VST3 parameters that Ardour lists by a name.
local function countNamed (proc, hostName)
	local plugin = proc:to_insert ():plugin (0)
	local n = 0
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (j) and plugin:parameter_label (j) == hostName then n = n + 1 end
	end
	return n
end

-- Route-to-master connections are made asynchronously.
local function waitForOutputs (route)
	for _ = 1, 100 do
		local out = route:output ()
		local connected = true
		for c = 0, out:n_ports ():n_audio () - 1 do
			if not out:audio (c):connected () then connected = false end
		end
		if connected then return end
		ARDOUR.LuaAPI.usleep (50000)
	end
	error ("the track's outputs never got connected")
end

local session
if step == "create" then
	session = create_session (dir, name, 48000)
	assert (session, "could not create the session")
	local length = tonumber (os.getenv ("QUENMIRE_ARDOUR_LENGTH"))
	local tracks = session:new_audio_track (2, 2, nil, 1, "Music", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, true)
	assert (tracks:size () == 1, "no stereo track")
	local route = track (session)
	waitForOutputs (route)
	local t = route:to_track ()
	local itt = ARDOUR.InterThreadInfo ()
	local region = t:bounce_range (0, length, itt, t:main_outs (), false, "music")
	assert (not region:isnil (), "bouncing the empty track gave no region")
	-- No fades: the region plays the file as it is, to its first and last frame.
	local audioRegion = region:to_audioregion ()
	audioRegion:set_fade_in_active (false)
	audioRegion:set_fade_out_active (false)
	t:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
	report ("region_frames", region:length ():samples ())
	report ("block_size", session:get_block_size ())
else
	session = load_session (dir, name)
	assert (session, "could not load the session")
	local route = track (session)
	waitForOutputs (route)

	if step == "insert" then
		local proc = newPlugin (session)
		assert (route:add_processor_by_index (proc, 0, nil, true) == 0, "Ardour refused to insert the plug-in")
		local drive = tonumber (os.getenv ("QUENMIRE_ARDOUR_DRIVE"))
		local control, index = parameterControl (proc, "Drive", "clipDrive")
		-- A VST3 control runs 0..1 over the parameter's range (-24..24 dB);
		-- an LV2 property control takes the value in its own unit.
		local value = format == "VST3" and (drive + 24) / 48 or drive
		control:set_value (value, PBD.GroupControlDisposition.NoGroup)
		report ("drive_control", control:get_value ())
		if format == "VST3" then
			report ("bypass_parameters", countNamed (proc, "Bypass"))
			report ("drive_index", index)
		end
		report ("latency", proc:signal_latency ())
		ARDOUR.LuaAPI.usleep (200000)
	elseif step == "reopen" then
		local proc = route:nth_plugin (0)
		assert (not proc:isnil () and isQuenmire (proc), "QUENmire is not on the track after reopening")
		local control = parameterControl (proc, "Drive", "clipDrive")
		if format == "VST3" then
			report ("drive_db", control:get_value () * 48 - 24)
		end

		local cycles = tonumber (os.getenv ("QUENMIRE_ARDOUR_CYCLES"))
		session:request_transport_speed (1.0, ARDOUR.TransportRequestSource.TRS_UI)
		session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		for _ = 1, 40 do
			if session:transport_rolling () then break end
			ARDOUR.LuaAPI.usleep (50000)
		end
		assert (session:transport_rolling (), "the transport does not roll")
		for i = 1, cycles do
			local extra = newPlugin (session)
			assert (route:add_processor_by_index (extra, 1, nil, true) == 0, "insert " .. i .. " refused")
			ARDOUR.LuaAPI.usleep (60000)
			assert (route:remove_processor (extra, nil, true) == 0, "removal " .. i .. " refused")
			ARDOUR.LuaAPI.usleep (20000)
		end
		report ("cycles", cycles)
		report ("engine_running", AudioEngine:running ())
		report ("rolling", session:transport_rolling ())
		report ("transport_frame", session:transport_sample ())
		assert (AudioEngine:running (), "the audio engine stopped")
		assert (session:transport_rolling (), "the transport stopped")
		session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
		ARDOUR.LuaAPI.usleep (200000)
		assert (isQuenmire (route:nth_plugin (0)), "the first QUENmire is gone")
		assert (route:nth_plugin (1):isnil () or not isQuenmire (route:nth_plugin (1)), "a second QUENmire stayed")
	elseif step == "strip" then
		local i = 0
		while not route:nth_plugin (i):isnil () do
			local proc = route:nth_plugin (i)
			if isQuenmire (proc) then route:remove_processor (proc, nil, true) else i = i + 1 end
		end
	else
		error ("unknown step " .. tostring (step))
	end
end

session:save_state ("")
close_session ()
report ("done", step)
