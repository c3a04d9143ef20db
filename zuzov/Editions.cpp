// What makes the shell each edition: its parameters, its face page, its kind of plug-in and its engine.

#include "zuzov/Editions.h"

#include "RyWeb.h"
#include "ry/shell/LiteEngine.h"
#include "zuzov/Catalogue.h"
#include "zuzov/LiteSubset.h"
#include "zuzov/dsp/Engine.h"

namespace zuzov
{

namespace
{
// What both editions share: the face's files (both pages live in the one table) and the de-esser doing its own
// bypass.
ry::Config common()
{
    ry::Config cfg;
    cfg.engineBypass = true;
    cfg.resourceNames = RyWeb::namedResourceList;
    cfg.resourceCount = RyWeb::namedResourceListSize;
    cfg.getResource = RyWeb::getNamedResource;
    cfg.getResourceFilename = RyWeb::getNamedResourceOriginalFilename;
    return cfg;
}
} // namespace

ry::Config liteEdition()
{
    auto cfg = common();
    cfg.name = "Velloran Zuzov Lite";
    cfg.indexPage = "index.html";
    cfg.width = 900;
    cfg.height = 560;
    cfg.params = lite::params();
    cfg.makeEngine = []() -> std::unique_ptr<ry::Engine>
    {
        auto lite = liteSubset();
        return std::make_unique<ry::LiteEngine> (std::move (lite.base), std::move (lite.links),
                                                 std::make_unique<Engine>());
    };
    return cfg;
}

ry::Config fullEdition()
{
    auto cfg = common();
    cfg.name = "Velloran Zuzov";
    cfg.indexPage = "full.html";
    cfg.width = 1100;
    cfg.height = 660;
    cfg.params = full::params();
    cfg.sidechain = true;
    cfg.makeEngine = []() -> std::unique_ptr<ry::Engine> { return std::make_unique<Engine>(); };
    return cfg;
}

} // namespace zuzov
