#include "ry/shell/StateStream.h"

#include "ry/shell/EditorSizing.h"

namespace ry::StateStream
{

namespace
{
juce::var parameters (const ShellProcessor& processor)
{
    // One read of every value first, so the entries come from (nearly) one moment.
    std::vector<float> values;
    values.reserve (processor.paramRefs.size());
    for (const auto* ref : processor.paramRefs)
        values.push_back (ref->load());

    auto* p = new juce::DynamicObject();
    juce::var holder (p);
    const auto& specs = processor.cfg.params;
    for (size_t i = 0; i < specs.size() && i < values.size(); ++i)
        p->setProperty (juce::String (specs[i].id), valueOf (specs[i], values[i]));
    return holder;
}

juce::var engineReport (ShellProcessor& processor)
{
    auto* x = new juce::DynamicObject();
    juce::var holder (x);
    processor.engine->report (*x);
    return holder;
}

juce::String faceText (ShellProcessor& processor)
{
    const juce::ScopedLock lock (processor.uiLock);
    return processor.uiText;
}
} // namespace

juce::var valueOf (const ParamSpec& spec, float value)
{
    if (spec.kind == ParamSpec::choice)
        return EditorSizing::roundHalfEven (value);
    if (spec.kind == ParamSpec::toggle)
        return value > 0.5f;
    return (double) value;
}

juce::var record (ShellProcessor& processor, bool full, double clip)
{
    auto* message = new juce::DynamicObject();
    juce::var holder (message);

    message->setProperty ("p", parameters (processor));
    message->setProperty ("x", engineReport (processor));
    message->setProperty ("peak", (double) processor.outPeak.exchange (0.0f));
    message->setProperty ("rms", (double) processor.outRms.load());
    message->setProperty ("clip", clip);
    message->setProperty ("bpm", (double) processor.hostBpm.load());
    message->setProperty ("playing", processor.hostPlaying.load());
    message->setProperty ("ppq", processor.hostPpq.load());
    message->setProperty ("hasPos", processor.hostHasPpq.load());

    if (full)
    {
        message->setProperty ("ui", faceText (processor));
        message->setProperty ("sr", processor.getSampleRate());
        message->setProperty ("standalone", processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone);
    }
    return holder;
}

bool nextIsFull (const ShellProcessor& processor, int& lastRestoreCount)
{
    const int n = processor.restoreCount.load();
    const bool full = n != lastRestoreCount;
    lastRestoreCount = n;
    return full;
}

} // namespace ry::StateStream
