// What makes the shell this plug-in: the Lite subset of the de-esser's catalogue, its face files and the engine.

#include "RyWeb.h"
#include "ry/shell/Config.h"
#include "ry/shell/LiteEngine.h"
#include "zuzov/Catalogue.h"
#include "zuzov/LiteSubset.h"
#include "zuzov/dsp/Engine.h"

namespace ry
{

Config describePlugin()
{
    Config cfg;
    cfg.width = 900;
    cfg.height = 560;
    cfg.params = zuzov::lite::params();
    cfg.engineBypass = true;
    cfg.resourceNames = RyWeb::namedResourceList;
    cfg.resourceCount = RyWeb::namedResourceListSize;
    cfg.getResource = RyWeb::getNamedResource;
    cfg.getResourceFilename = RyWeb::getNamedResourceOriginalFilename;
    cfg.makeEngine = []() -> std::unique_ptr<Engine>
    {
        auto lite = zuzov::liteSubset();
        return std::make_unique<LiteEngine> (std::move (lite.base), std::move (lite.links),
                                             std::make_unique<zuzov::Engine>());
    };
    return cfg;
}

} // namespace ry
