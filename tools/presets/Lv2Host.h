#pragma once

#include <string>
#include <vector>

// Kept apart from the framework's headers: the framework carries its own copies of the LV2 and lilv headers, and
// these files must compile against the system's lilv they link with.
namespace zuzov::presets
{
/** A parameter value to send, in the parameter's own units. */
struct Lv2Value
{
    std::string id;
    float plain;
};

/** The state property the plug-in saved (its key's URI and its text), or an error. */
struct Lv2State
{
    std::string key;
    std::string text;
    std::string error;
};

/** Loads the plug-in from the bundle through lilv as a host does (features, every port connected), sends the values
    as patch:Set events on its control input, runs one block and saves its state through its state interface. */
Lv2State saveLv2State (const std::string& bundlePath, const char* pluginUri, const std::vector<Lv2Value>& values);
} // namespace zuzov::presets
