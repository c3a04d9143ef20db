/*
 * Checks that a host sees each setting as the right kind of control: switch, stepped choice or
 * continuous. It creates one instance, walks the whole settings table, looks up each setting by
 * its id in the format at hand and compares the step count and flags with the table. Settings the
 * instance does not expose are skipped.
 */
#include "KindChecks.h"

#include "HostParameters.h"
#include "zuzov/SettingsTable.h"

namespace
{
juce::String seenAs (const juce::AudioProcessorParameter& param)
{
    // Asked before isDiscrete(), because a switch is discrete too and would otherwise be described
    // by its steps alone.
    if (param.isBoolean())
        return "a switch of " + juce::String (param.getNumSteps()) + " steps";
    if (param.isDiscrete())
        return juce::String (param.getNumSteps()) + " steps";
    return "continuous";
}
} // namespace

namespace KindChecks
{
void asHostsSee (const PluginSource& source, Report& report)
{
    juce::String error;
    auto instance = source.create (48000.0, 256, error);
    if (instance == nullptr)
    {
        report.check (source.name() + " instance for the parameter kinds", false, error);
        return;
    }

    int found = 0;
    for (const auto& setting : zuzov::fxp::table::settings)
    {
        auto* param = HostParameters::find (*instance, source.kind(), setting.id);
        if (param == nullptr)
            continue; // a setting this edition holds inside
        ++found;

        juce::String expected;
        bool ok = false;
        switch (setting.kind)
        {
            case ry::ParamSpec::toggle:
                // VST3 has no switch of its own: a parameter of one step (two values) is how hosts know one.
                expected = source.kind() == PluginFormatKind::vst3 ? "2 steps" : "a switch of 2 steps";
                // The boolean flag is demanded of LV2 only; both formats must show two discrete
                // steps.
                ok = (param->isBoolean() || source.kind() == PluginFormatKind::vst3) && param->isDiscrete()
                     && param->getNumSteps() == 2;
                break;
            case ry::ParamSpec::choice:
                expected = juce::String (setting.choiceCount) + " steps";
                ok = ! param->isBoolean() && param->isDiscrete() && param->getNumSteps() == setting.choiceCount;
                break;
            default:
                expected = "continuous";
                ok = ! param->isDiscrete();
                break;
        }
        report.check (source.name() + " host reads " + setting.hostName + " as " + expected, ok,
                      "reads " + seenAs (*param));
    }
    // Without this check, a lookup that found nothing would skip every setting and the group would
    // pass without testing any.
    report.check (source.name() + " host finds the edition's parameters by id", found > 0,
                  juce::String (found) + " found");
}
} // namespace KindChecks
