// How the web view helper chooses between software and OpenGL compositing: from what OpenGL says of itself (vendor
// and renderer) and from what the user's and WebKit's environment variables say.

#include "ry/webview/helper/Gpu.h"

#include <gtest/gtest.h>

using ryhelper::gpu::Compositing;
using ryhelper::gpu::Environment;
using ryhelper::gpu::Renderer;

TEST (GpuChoice, RendererDecidesUnlessTheEnvironmentForces)
{
    const auto soft = Compositing::software;
    const auto gl = Compositing::accelerated;
    const Renderer llvmpipe { "Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)" };
    const Renderer intel { "Intel", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" };
    const Renderer nvidia { "NVIDIA Corporation", "NVIDIA GeForce RTX 3060/PCIe/SSE2" };

    const std::tuple<Renderer, Environment, Compositing> cases[] {
        { llvmpipe, {}, soft },
        { { "VMware, Inc.", "softpipe" }, {}, soft },
        { { "Mesa", "Software Rasterizer" }, {}, soft },
        { { "", "SWRAST" }, {}, soft },
        { {}, {}, soft }, // no OpenGL at all
        { intel, {}, gl },
        { { "AMD", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)" }, {}, gl }, // LLVM, no pipe
        { { "X.Org", "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)" }, {}, gl },
        // NVIDIA's proprietary driver leaves accelerated pages blank on many machines; Mesa's drivers of the same
        // boards (nouveau, NVK under zink) composite well.
        { nvidia, {}, soft },
        { { "NVIDIA Corporation", "NVIDIA Tegra X1 (nvgpu)/integrated" }, {}, soft },
        { { "", "Quadro P2000/PCIe/SSE2" }, {}, soft }, // its bus suffix tells it without the vendor
        { { "nouveau", "NV136" }, {}, gl },
        { { "nouveau", "NVE7" }, {}, gl },
        { { "Mesa", "zink Vulkan 1.3(NVIDIA GeForce RTX 3060 (NVK GA106))" }, {}, gl },
        // The user forces either way; auto and anything unknown leave it to the renderer.
        { llvmpipe, { "on" }, gl },
        { nvidia, { "on" }, gl },
        { nvidia, { "auto" }, soft },
        { intel, { "off" }, soft },
        { intel, { "0" }, soft },
        { llvmpipe, { "YES" }, gl },
        { intel, { "auto" }, gl },
        { llvmpipe, { "maybe" }, soft },
        // WebKit's own switches, after ours.
        { intel, { nullptr, "1" }, soft },
        { llvmpipe, { nullptr, nullptr, "1" }, gl },
        { nvidia, { nullptr, nullptr, "1" }, gl },
        { intel, { nullptr, "0" }, gl },
        { intel, { "on", "1" }, gl },
        { llvmpipe, { "off", nullptr, "1" }, soft },
    };

    for (const auto& [renderer, env, expected] : cases)
        EXPECT_EQ (ryhelper::gpu::choose (renderer, env).compositing, expected)
            << renderer.vendor << " / " << renderer.name << " / " << (env.gpu ? env.gpu : "-") << " / "
            << (env.disableCompositing ? env.disableCompositing : "-") << " / "
            << (env.forceCompositing ? env.forceCompositing : "-");
}

TEST (GpuChoice, OnlyAForcingEnvironmentSkipsTheProbe)
{
    EXPECT_FALSE (ryhelper::gpu::forced ({}).has_value());
    EXPECT_FALSE (ryhelper::gpu::forced ({ "auto" }).has_value());
    EXPECT_EQ (ryhelper::gpu::forced ({ "off" })->compositing, Compositing::software);
    EXPECT_EQ (ryhelper::gpu::forced ({ nullptr, nullptr, "1" })->compositing, Compositing::accelerated);
}

// The probe's child hands vendor and renderer over a pipe; an answer cut short must not pass for a renderer.
TEST (GpuChoice, ProbeAnswerSurvivesThePipeOrCountsAsNone)
{
    const Renderer nvidia { "NVIDIA Corporation", "NVIDIA GeForce RTX 3060/PCIe/SSE2" };
    const auto back = Renderer::fromText (nvidia.toText());
    EXPECT_EQ (back.vendor, nvidia.vendor);
    EXPECT_EQ (back.name, nvidia.name);

    EXPECT_TRUE (Renderer::fromText ("NVIDIA Corpor").name.empty());
    EXPECT_TRUE (Renderer::fromText ("").vendor.empty());
}
