/*
 * Gathers the processor's values into one juce::var record and judges whether it is worth sending.
 * nextIsFull settles the kind of record, record builds it, and Pacer::admit weighs it against the
 * last one sent through sameForFace, which walks both trees together. Pacer keeps that last
 * record, its time and any debt of a full one, so a record sent without admit has to be reported
 * through sent.
 */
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
    // The var takes shared ownership at once, so the object is freed on every way out.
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
    // Reading the peak also clears it, so building a record has a side effect even if the record
    // is then held back.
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
    // Comparing for change, not counting, lets one full record answer several restores: going from
    // 2 to 4 between ticks gives one.
    const bool full = n != lastRestoreCount;
    lastRestoreCount = n;
    return full;
}

namespace
{
bool sameValue (const juce::var& a, const juce::var& b, bool inReport);

bool sameObject (juce::DynamicObject& a, juce::DynamicObject& b, bool inReport)
{
    const auto& pa = a.getProperties();
    const auto& pb = b.getProperties();
    // A full record has 12 keys and a partial one 9, so the first partial after a full one counts
    // as different.
    if (pa.size() != pb.size())
        return false;

    for (int i = 0; i < pa.size(); ++i)
    {
        const auto name = pa.getName (i);
        // Keys are compared by position, which works because record sets them in a fixed order.
        if (name != pb.getName (i))
            return false;
        if (inReport && (name == juce::Identifier ("load") || name == juce::Identifier ("span")))
            continue;
        // The flag holds for the direct members of "x" only: "load" there is skipped, but a "load"
        // in an object nested deeper is compared.
        if (! sameValue (*pa.getVarPointerAt (i), *pb.getVarPointerAt (i),
                         ! inReport && name == juce::Identifier ("x")))
            return false;
    }
    return true;
}

bool sameValue (const juce::var& a, const juce::var& b, bool inReport)
{
    if (auto* oa = a.getDynamicObject())
    {
        auto* ob = b.getDynamicObject();
        return ob != nullptr && sameObject (*oa, *ob, inReport);
    }

    if (auto* xa = a.getArray())
    {
        auto* xb = b.getArray();
        if (xb == nullptr || xa->size() != xb->size())
            return false;
        for (int i = 0; i < xa->size(); ++i)
            if (! sameValue (xa->getReference (i), xb->getReference (i), false))
                return false;
        return true;
    }

    // var's equals converts between types, so without the type checks true would match 1 and the
    // text "1" the number 1.
    return b.getDynamicObject() == nullptr && b.getArray() == nullptr && a.isBool() == b.isBool()
           && a.isString() == b.isString() && a.equals (b);
}
} // namespace

bool sameForFace (const juce::var& a, const juce::var& b)
{
    return sameValue (a, b, false);
}

bool Pacer::admit (const juce::var& record, bool full, double nowMs)
{
    // With the last record sent at 1000 ms, an unchanged one is held at 1150 and goes at 1200.
    if (! full && ! owed && ! last.isVoid() && nowMs - lastAtMs < keepAliveMs && sameForFace (record, last))
        return false;

    sent (record, full, nowMs);
    return true;
}

void Pacer::sent (const juce::var& record, bool full, double nowMs)
{
    // A partial record leaves the debt standing.
    owed = owed && ! full;
    // This shares the record's object instead of copying it, so a record must not be altered once
    // sent, or later comparisons would see the alteration.
    last = record;
    lastAtMs = nowMs;
}

void Pacer::hidden()
{
    owed = true;
}

} // namespace ry::StateStream
