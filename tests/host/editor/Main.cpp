// The plug-in's editor in a plug-in host: opens the built VST3 and LV2 bundles through JUCE's hosting, shows their
// editors in windows of its own on the X display it is given (the test runs it under Xvfb), and checks the web view
// each brings. Usage: zuzov-editor-host --vst3 BUNDLE --lv2 BUNDLE --artifacts DIR [--cycles N] [--edition full]
// Ends with "N passed, N failed" and exits non-zero when anything failed.

#include <iostream>

#include <juce_audio_processors/juce_audio_processors.h>

#include "EditorCycles.h"
#include "HostParameters.h"

namespace
{
juce::String valueOf (const juce::StringArray& args, const juce::String& flag)
{
    const int i = args.indexOf (flag);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
}

juce::File fileOf (const juce::StringArray& args, const juce::String& flag)
{
    const auto value = valueOf (args, flag);
    return value.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (value);
}
} // namespace

int main (int argc, char* argv[])
{
    editorhost::Screen::setUpHost();
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    HostParameters::useEdition (valueOf (args, "--edition") == "full" ? Edition::full : Edition::lite);
    const auto vst3 = fileOf (args, "--vst3");
    const auto lv2 = fileOf (args, "--lv2");
    editorhost::CycleOptions options;
    options.artifacts = fileOf (args, "--artifacts");
    const auto cycles = valueOf (args, "--cycles");
    options.cycles = cycles.isEmpty() ? 10 : juce::jmax (3, cycles.getIntValue());

    if (vst3 == juce::File() || lv2 == juce::File() || options.artifacts == juce::File())
    {
        std::cerr << "usage: zuzov-editor-host --vst3 BUNDLE --lv2 BUNDLE --artifacts DIR [--cycles N]" << std::endl;
        return 2;
    }

    options.artifacts.createDirectory();
    Report report;
    editorhost::Screen screen;
    report.check ("the X display opens", screen.isOpen(),
                  juce::SystemStats::getEnvironmentVariable ("DISPLAY", "(DISPLAY not set)"));

    if (screen.isOpen())
    {
        for (auto [kind, bundle] :
             { std::pair { PluginFormatKind::vst3, vst3 }, std::pair { PluginFormatKind::lv2, lv2 } })
        {
            juce::String error;
            const auto source = PluginSource::open (kind, bundle, error);

            if (source == nullptr)
                report.check ((kind == PluginFormatKind::vst3 ? "VST3" : "LV2") + juce::String (" bundle loads"), false,
                              error);
            else
                editorhost::runEditorCycles (*source, options, screen, report);
        }
    }

    if (editorhost::Screen::errorCount() > 0)
        report.note ("X errors survived: " + juce::String (editorhost::Screen::errorCount())
                     + ", the last: " + editorhost::Screen::lastError());

    report.printSummary();
    return report.failed() == 0 ? 0 : 1;
}
