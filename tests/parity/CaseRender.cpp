// The engine is driven the way the shell drives it, minus the shell: values as the Lite wrapper would hand them over
// (every setting, in catalogue order), the listen setting as the face's "set" message, and a report every 512 samples
// taken on the same thread between blocks.

#include "CaseRender.h"

#include "zuzov/dsp/Engine.h"

namespace zuzov::parity
{

namespace
{
constexpr int hostBlock = 128;
constexpr int reportSpan = 512;

void sendListen (Engine& engine, const juce::String& listen)
{
    auto* msg = new juce::DynamicObject();
    msg->setProperty ("type", "set");
    msg->setProperty ("k", "listen");
    msg->setProperty ("v", listen);
    engine.message (juce::var (msg));
}

juce::var takeReport (Engine& engine)
{
    auto* object = new juce::DynamicObject();
    engine.report (*object);
    return juce::var (object);
}
} // namespace

Rendered render (const ParityCase& c, const std::vector<float>& input)
{
    const int channels = c.channels;
    const int frames = (int) (input.size() / (size_t) channels) / hostBlock * hostBlock;

    Engine engine;
    engine.prepare (c.rate, hostBlock, channels);

    Rendered r;
    r.output.assign ((size_t) frames * (size_t) channels, 0.0f);
    juce::AudioBuffer<float> block (channels, hostBlock);
    const ry::HostInfo host;
    size_t next = 0;
    const float* values = nullptr;
    int sinceReport = 0;

    for (int at = 0; at < frames; at += hostBlock)
    {
        while (next < c.changes.size() && c.changes[next].at <= at)
        {
            values = c.changes[next].values.data();
            sendListen (engine, c.changes[next].listen);
            ++next;
        }

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < hostBlock; ++i)
                block.setSample (ch, i, input[(size_t) (at + i) * (size_t) channels + (size_t) ch]);

        engine.process (block, values, host);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < hostBlock; ++i)
                r.output[(size_t) (at + i) * (size_t) channels + (size_t) ch] = block.getSample (ch, i);

        sinceReport += hostBlock;
        if (sinceReport >= reportSpan)
        {
            r.reports.add (takeReport (engine));
            sinceReport = 0;
        }
    }
    return r;
}

} // namespace zuzov::parity
