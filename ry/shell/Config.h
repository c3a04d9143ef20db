#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ry/shell/Engine.h"
#include "ry/shell/ParamSpec.h"

namespace ry
{

/** Everything that makes a plug-in this plug-in, handed to the generic shell: the face's design size, the host
    parameters, the kind of plug-in, the embedded page files and the engine factory. */
struct Config
{
    std::string name;                    // what hosts list the plug-in as (getName)
    std::string indexPage = "index.html"; // the page file the editor opens, from the table below
    int width = 900;
    int height = 660;
    std::vector<ParamSpec> params; // host order = the engine's value order
    std::string bypassId = "bypass";
    bool engineBypass = false; // the engine fades to dry itself; the shell never does
    bool sidechain = false;
    bool wantsMidi = false;
    bool instrument = false;
    bool midiEffect = false;
    const char** resourceNames = nullptr;
    int resourceCount = 0;
    const char* (*getResource) (const char* resourceName, int& dataSizeInBytes) = nullptr;
    const char* (*getResourceFilename) (const char* resourceName) = nullptr;
    std::function<std::unique_ptr<Engine>()> makeEngine;
};

/** The description of the plug-in this program is (each edition's wrappers link their own). No side effects; every
    call returns an equal record with its own factory. */
Config describePlugin();

} // namespace ry
