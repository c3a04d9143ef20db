#pragma once

#include "Gpu.h"

#include <string>
#include <sys/types.h>

namespace ryhelper
{

/** What the component tells the helper on its command line:
      --parent=PID  --data=FOLDER  --background=RRGGBBAA  --scale=S  [--software-after-failure]
    The data folder may be empty (nothing is kept between launches). --software-after-failure: an accelerated page
    failed earlier in the component's process, so this one is drawn in software whatever else says otherwise. */
struct Options
{
    pid_t parent = 0;
    std::string dataFolder;
    double red = 1, green = 1, blue = 1, alpha = 1;
    double scale = 1;
    bool softwareAfterFailure = false;

    /** Not on the command line: chosen by the helper from its environment and the machine's OpenGL (gpu::choose). */
    gpu::Compositing compositing = gpu::Compositing::software;

    /** False when a required value is missing or malformed. */
    bool parse (int argc, char** argv);
};

} // namespace ryhelper
