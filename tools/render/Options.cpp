// Command-line parsing. Numbers are read strictly (the whole argument must be one finite number) so that a typo is
// a usage error rather than a silent default; range holding is left to the host parameters, as in a host.

#include "Options.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "zuzov/Catalogue.h"

namespace zuzov::render
{

namespace
{
constexpr int largestBlock = 65536;

std::optional<double> strictNumber (const juce::String& text)
{
    const auto s = text.toStdString();
    if (s.empty() || std::isspace ((unsigned char) s.front()))
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod (s.c_str(), &end);
    if (end != s.c_str() + s.size() || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

class Parser
{
public:
    explicit Parser (const juce::StringArray& a) : args (a) {}

    ParsedOptions run()
    {
        bool optionsEnded = false;
        for (next = 0; next < args.size() && result.error.isEmpty();)
        {
            const auto arg = args[next++];
            if (optionsEnded || arg == "-" || ! arg.startsWith ("-"))
                files.add (arg);
            else if (arg == "--")
                optionsEnded = true;
            else
                option (arg);
        }
        if (result.error.isEmpty() && ! result.options.help)
            assignFiles();
        return result;
    }

private:
    void option (const juce::String& arg)
    {
        const auto name = arg.upToFirstOccurrenceOf ("=", false, false);
        inlineValue = arg.containsChar ('=')
                          ? std::optional<juce::String> (arg.fromFirstOccurrenceOf ("=", false, false))
                          : std::nullopt;
        auto& o = result.options;

        if (name == "--help" || name == "-h")
            flag (name, o.help);
        else if (name == "--bypass")
            flag (name, o.bypass);
        else if (name == "--keep-latency")
            flag (name, o.keepLatency);
        else if (name == "--force")
            flag (name, o.force);
        else if (name == "--quiet" || name == "-q")
            flag (name, o.quiet);
        else if (name == "--freq")
            setting (name, o.freq);
        else if (name == "--thr")
            setting (name, o.thr);
        else if (name == "--range")
            setting (name, o.range);
        else if (name == "--block")
            blockSize (name);
        else if (name == "--out-dir")
            outDir (name);
        else
            fail ("unknown option '" + name + "'");
    }

    void flag (const juce::String& name, bool& into)
    {
        if (inlineValue.has_value())
            return fail (name + " takes no value");
        into = true;
    }

    std::optional<juce::String> value (const juce::String& name)
    {
        if (inlineValue.has_value())
            return inlineValue;
        if (next >= args.size())
        {
            fail (name + " needs a value");
            return std::nullopt;
        }
        return args[next++];
    }

    void setting (const juce::String& name, std::optional<float>& into)
    {
        const auto text = value (name);
        if (! text.has_value())
            return;
        const auto v = strictNumber (*text);
        if (! v.has_value())
            return fail (name + " needs a number, not '" + *text + "'");
        into = (float) *v;
    }

    void blockSize (const juce::String& name)
    {
        const auto text = value (name);
        if (! text.has_value())
            return;
        const auto v = strictNumber (*text);
        if (! v.has_value() || *v != std::floor (*v) || *v < 1 || *v > largestBlock)
            return fail (name + " needs a whole number of samples from 1 to " + juce::String (largestBlock) + ", not '"
                         + *text + "'");
        result.options.block = (int) *v;
    }

    void outDir (const juce::String& name)
    {
        const auto text = value (name);
        if (! text.has_value())
            return;
        if (text->isEmpty())
            return fail (name + " needs a folder");
        result.options.outDir = *text;
    }

    void assignFiles()
    {
        auto& o = result.options;
        if (o.outDir.isNotEmpty())
        {
            if (files.isEmpty())
                return fail ("no INPUT files given");
            o.inputs = files;
            return;
        }
        if (files.isEmpty())
            return fail ("missing INPUT and OUTPUT");
        if (files.size() == 1)
            return fail ("missing OUTPUT (or give --out-dir DIR)");
        if (files.size() > 2)
            return fail ("more than one INPUT needs --out-dir DIR");
        o.inputs.add (files[0]);
        o.output = files[1];
    }

    void fail (const juce::String& message)
    {
        if (result.error.isEmpty())
            result.error = message;
    }

    const juce::StringArray& args;
    int next = 0;
    std::optional<juce::String> inlineValue;
    juce::StringArray files;
    ParsedOptions result;
};
} // namespace

ParsedOptions parseOptions (const juce::StringArray& args)
{
    return Parser (args).run();
}

namespace
{
// A value as the help prints it: whole numbers without a fraction, others in six significant digits.
std::string helpNumber (float v)
{
    std::ostringstream text;
    text << (double) v;
    return text.str();
}

// One line per setting the Lite shows with a value of its own (bypass has its flag), from the catalogue, e.g.
// "  --thr DB         Threshold, -60 to 0 dB (default -14)".
juce::String settingLines()
{
    juce::String lines;
    for (const auto& p : zuzov::lite::params())
    {
        if (p.kind != ry::ParamSpec::continuous)
            continue;
        const auto option = ("  --" + p.id + " " + juce::String (p.unit).toUpperCase().toStdString());
        lines << juce::String (option).paddedRight (' ', 19) << p.name << ", " << helpNumber (p.min) << " to "
              << helpNumber (p.max) << " " << p.unit << " (default " << helpNumber (p.def) << ")\n";
    }
    return lines;
}
} // namespace

juce::String helpText()
{
    const juce::String usage =
        "usage: zuzov-render [options] INPUT OUTPUT\n"
        "       zuzov-render [options] --out-dir DIR INPUT...\n"
        "\n"
        "De-esses audio files offline through the Velloran Zuzov Lite processor, exactly as a host plays it.\n"
        "Reads WAV, AIFF, FLAC and Ogg Vorbis; writes WAV, AIFF or FLAC, chosen by OUTPUT's extension, with the\n"
        "input's channels (mono or stereo), sample rate and bit depth (or the nearest depth the format holds).\n"
        "With --out-dir each output takes its input's name (Ogg inputs become .wav); the folder is created if\n"
        "needed.\n"
        "\n"
        "options:\n";
    const juce::String rest =
        "                   values outside a range are held to it, as a host would\n"
        "  --bypass         render with the processor bypassed\n"
        "  --block N        host block size in samples, 1 to 65536 (default 512)\n"
        "  --keep-latency   keep the look-ahead delay at the start (the output is longer by it); by default the\n"
        "                   delay is trimmed and the tail flushed, so the output lines up with the input\n"
        "  --force          replace existing output files (never done otherwise)\n"
        "  --quiet, -q      print errors only\n"
        "  --help, -h       this text\n"
        "\n"
        "A progress bar shows on a terminal; each finished file gets one summary line. Outputs are written to a\n"
        "hidden file beside them and renamed on success, so a failed render leaves nothing behind. A batch goes\n"
        "on past a bad file.\n"
        "\n"
        "exit status: 0 all files rendered, 1 a file failed, 2 unusable command line, 130 interrupted\n";
    return usage + settingLines() + rest;
}

} // namespace zuzov::render
