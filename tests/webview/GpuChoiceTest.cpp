// How the web view helper chooses between software and OpenGL compositing: from what OpenGL calls its renderer and
// from what the user's and WebKit's environment variables say.

#include "ry/webview/helper/Gpu.h"

#include <gtest/gtest.h>

using ryhelper::gpu::Compositing;
using ryhelper::gpu::Environment;

TEST (GpuChoice, RendererDecidesUnlessTheEnvironmentForces)
{
    const auto soft = Compositing::software;
    const auto gl = Compositing::accelerated;
    const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
    const char* intel = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";

    const std::tuple<const char*, Environment, Compositing> cases[] {
        { llvmpipe, {}, soft },
        { "softpipe", {}, soft },
        { "Software Rasterizer", {}, soft },
        { "SWRAST", {}, soft },
        { "", {}, soft }, // no OpenGL at all
        { intel, {}, gl },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", {}, gl }, // LLVM, but not a pipe
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", {}, gl },
        { llvmpipe, { "on" }, gl }, // the user forces either way
        { intel, { "off" }, soft },
        { intel, { "0" }, soft },
        { llvmpipe, { "YES" }, gl },
        { intel, { "auto" }, gl }, // auto and anything unknown leave it to the renderer
        { llvmpipe, { "maybe" }, soft },
        { intel, { nullptr, "1" }, soft }, // WebKit's own switches
        { llvmpipe, { nullptr, nullptr, "1" }, gl },
        { intel, { nullptr, "0" }, gl },
        { intel, { "on", "1" }, gl }, // ours goes first
        { llvmpipe, { "off", nullptr, "1" }, soft },
    };

    for (const auto& [renderer, env, expected] : cases)
        EXPECT_EQ (ryhelper::gpu::choose (renderer, env), expected)
            << renderer << " / " << (env.gpu ? env.gpu : "-") << " / "
            << (env.disableCompositing ? env.disableCompositing : "-") << " / "
            << (env.forceCompositing ? env.forceCompositing : "-");
}

TEST (GpuChoice, OnlyAForcingEnvironmentSkipsTheProbe)
{
    EXPECT_FALSE (ryhelper::gpu::forced ({}).has_value());
    EXPECT_FALSE (ryhelper::gpu::forced ({ "auto" }).has_value());
    EXPECT_EQ (ryhelper::gpu::forced ({ "off" }), Compositing::software);
    EXPECT_EQ (ryhelper::gpu::forced ({ nullptr, nullptr, "1" }), Compositing::accelerated);
}
