#include "ry/shell/FaceEvents.h"

#include <cmath>

#include "ry/shell/EditorSizing.h"

namespace ry
{

namespace
{
int specIndex (const std::vector<ParamSpec>& params, const juce::String& id)
{
    const auto wanted = id.toStdString();
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].id == wanted)
            return (int) i;
    return -1;
}

bool isNumberOrBool (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

// A property as text. The framework's number formatting is undefined for a non-finite double; no JSON text holds
// one, so such a value reads as empty (it names no type and no parameter either way).
juce::String textOf (const juce::var& v)
{
    if (v.isDouble() && ! std::isfinite ((double) v))
        return {};
    return v.toString();
}
} // namespace

FaceEvents::FaceEvents (ShellProcessor& p, Editor e) : processor (p), editor (std::move (e)) {}

void FaceEvents::handle (const juce::var& event)
{
    if (! event.isObject())
        return;

    const auto t = textOf (event["t"]);
    const auto& v = event["v"];
    const auto id = textOf (event["id"]).substring (0, maxIdLength);

    if (t == "ready")
    {
        // A page that starts again (reloaded, or in a new helper) holds no drag: whatever its last life left open
        // is over, or the host would go on writing touch automation for it. It also shows its face settings at
        // rest, so the engine's go back to rest with them.
        faceGone (processor, editor.grabbedIds, editor.settingKeys);
        editor.ready();
    }
    else if (t == "set" && isNumberOrBool (v))
        set (id, v);
    else if (t == "grab" && v.isBool())
        grab (id, (bool) v);
    else if (t == "ui" && v.isString())
        storeUi (v.toString());
    else if (t == "msg")
        message (v);
    else if (t == "zoom" && (v.isInt() || v.isDouble()))
        zoom ((double) v);
}

void FaceEvents::set (const juce::String& id, const juce::var& v)
{
    const double x = v.isBool() ? ((bool) v ? 1.0 : 0.0) : (double) v;
    const int index = specIndex (processor.cfg.params, id);
    if (index < 0 || ! std::isfinite (x))
        return;

    auto* param = processor.state.getParameter (id);
    if (param == nullptr)
        return;

    const auto& spec = processor.cfg.params[(size_t) index];
    const auto held = (float) juce::jlimit ((double) spec.min, (double) spec.max, x); // in double: no float overflow
    const float n = param->convertTo0to1 (held);
    param->setValue (n);
    param->sendValueChangedMessageToListeners (n);
}

void FaceEvents::grab (const juce::String& id, bool on)
{
    auto* param = processor.state.getParameter (id);
    if (param == nullptr)
        return;

    const bool open = editor.grabbedIds.contains (id);
    if (open && ! on)
    {
        editor.grabbedIds.removeString (id);
        param->endChangeGesture();
    }
    else if (! open && on)
    {
        editor.grabbedIds.add (id);
        param->beginChangeGesture();
    }
}

void FaceEvents::storeUi (const juce::String& text)
{
    const juce::ScopedLock lock (processor.uiLock);
    processor.uiText = text.substring (0, ShellProcessor::maxUiText);
}

void FaceEvents::zoom (double z)
{
    z = juce::jlimit (0.5, 4.0, z);
    if (! std::isfinite (z))
        return;
    if (editor.userArea)
        if (const auto area = editor.userArea())
            z = EditorSizing::fittingScale (processor.cfg, z, *area);

    const auto size = EditorSizing::sizeAt (processor.cfg, z);
    editor.setSize (size.x, size.y);
}

void FaceEvents::message (const juce::var& v)
{
    processor.engine->message (v);

    // A key longer than an id names no setting of any engine: passed on, but not remembered.
    const auto& key = v["k"];
    if (v["type"].toString() != "set" || ! key.isString() || key.toString().isEmpty()
        || key.toString().length() > maxIdLength)
        return;
    if (editor.settingKeys.size() < maxSettingKeys)
        editor.settingKeys.addIfNotAlreadyThere (key.toString());
}

void FaceEvents::withdrawSettings (ShellProcessor& processor, juce::StringArray& settingKeys)
{
    for (const auto& key : settingKeys)
    {
        auto* withdrawal = new juce::DynamicObject();
        const juce::var holder (withdrawal);
        withdrawal->setProperty ("type", "set");
        withdrawal->setProperty ("k", key);
        processor.engine->message (holder);
    }
    settingKeys.clear();
}

void FaceEvents::faceGone (ShellProcessor& processor, juce::StringArray& grabbedIds, juce::StringArray& settingKeys)
{
    endGestures (processor, grabbedIds);
    withdrawSettings (processor, settingKeys);
}

void FaceEvents::endGestures (ShellProcessor& processor, juce::StringArray& grabbedIds)
{
    for (const auto& id : grabbedIds)
        if (auto* param = processor.state.getParameter (id))
            param->endChangeGesture();
    grabbedIds.clear();
}

} // namespace ry
