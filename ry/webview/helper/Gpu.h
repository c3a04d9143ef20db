#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace ryhelper::gpu
{

/** How WebKit composites the page: in software (hardware acceleration policy NEVER), or with OpenGL. */
enum class Compositing { software, accelerated };

/** What the user and WebKit's own switches say, as read from the environment (null when unset):
      RY_WEBVIEW_GPU                    "on", "1", "yes": accelerated; "off", "0", "no": software; "auto" or anything
                                        else: decided by the renderer
      WEBKIT_DISABLE_COMPOSITING_MODE   set and not "0": software
      WEBKIT_FORCE_COMPOSITING_MODE     set and not "0": accelerated */
struct Environment
{
    const char* gpu = nullptr;
    const char* disableCompositing = nullptr;
    const char* forceCompositing = nullptr;

    static Environment ofProcess();
};

/** A way of compositing and, for the user who asks (`--gpu-report`), why. */
struct Choice
{
    Compositing compositing;
    std::string reason;
};

/** The choice that the environment forces, if it forces one; RY_WEBVIEW_GPU goes before WebKit's switches. */
std::optional<Choice> forced (const Environment& env);

/** What OpenGL says of itself: its vendor ("Intel", "NVIDIA Corporation", "nouveau", "Mesa") and its renderer
    ("Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "llvmpipe (LLVM 15.0.6, 256 bits)"). Both empty without OpenGL. */
struct Renderer
{
    std::string vendor;
    std::string name;

    /** One line each, vendor first: how the probe hands it over. */
    std::string toText() const;
    static Renderer fromText (std::string_view text);
};

/** True for a renderer that draws on the CPU: Mesa's llvmpipe, softpipe and swrast, and other software
    rasterisers. An empty name (no OpenGL at all) counts as software too. */
bool isSoftwareRenderer (std::string_view renderer);

/** True for NVIDIA's proprietary driver, whose accelerated web views stay blank or black on many machines; false
    for Mesa's drivers of NVIDIA hardware (nouveau, and NVK under zink). */
bool isNvidiaProprietary (const Renderer& renderer);

/** The choice: what the environment forces, else accelerated with a hardware renderer, and software with a software
    renderer or NVIDIA's proprietary driver. In software every repainted pixel costs CPU; with OpenGL drawn by Mesa's
    software renderer it costs far more; a blank editor costs the user more than either. */
Choice choose (const Renderer& renderer, const Environment& env);

/** What `--gpu-report` prints: the renderer, the choice and why, as key=value lines. */
std::string report (const Renderer& renderer, const Choice& choice);

const char* nameOf (Compositing c);

/** Whether the machine shows any sign of a GPU (a DRM render node or an NVIDIA device). Without one, OpenGL can only
    be Mesa's software renderer, and asking it for its name is not worth its cost. */
bool mayHaveHardware();

/** The OpenGL renderer, asked of EGL on the X display in this process; empty when there is no OpenGL. Loading a
    driver costs a few hundred milliseconds and tens of megabytes, so the helper asks it in a child process (Probe). */
Renderer findRenderer();

/** findRenderer() in a child process, started before the helper sets up GTK so it runs beside that. */
class Probe
{
public:
    Probe() = default;
    ~Probe();

    /** Forks the child. Call while the process has a single thread. */
    void start();

    /** The child's answer, waiting for it at most timeoutMs; empty if it was not started, failed or was too slow. */
    Renderer result (int timeoutMs);

private:
    pid_t child = -1;
    int readEnd = -1;
};

} // namespace ryhelper::gpu
