#pragma once

#include "ry/shell/Config.h"

/** The two plug-ins built from the one shell, frame and de-esser. Each edition's wrappers link a file of their own
    that makes its description the program's describePlugin (LitePlugin.cpp, FullPlugin.cpp); the tests and tools
    reach both from here. */
namespace zuzov
{

/** "Velloran Zuzov Lite": Frequency, Threshold, Range and Bypass drive the twelve settings through the Lite subset. */
ry::Config liteEdition();

/** "Velloran Zuzov": every setting of the catalogue as a host parameter, in catalogue order, the de-esser itself as
    the engine, and a stereo key input ("Sidechain", off until the host turns it on) for the detector. */
ry::Config fullEdition();

} // namespace zuzov
