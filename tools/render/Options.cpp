// Command-line parsing. Numbers are read strictly (the whole argument must be one finite number) so that a typo is
// a usage error rather than a silent default; range holding is left to the host parameters, as in a host.

#include "Options.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "zuzov/Catalogue.h"
#include "zuzov/PresetsTable.h"

namespace zuzov::render
{

namespace
{
// These two limits are also written out as numbers in helpText(), which has to be changed along
// with them.
constexpr int largestBlock = 65536;
constexpr int mostJobs = 256;

/** The choice a command-line word names: its key ("split") or its name ("Split band"), in any case; or -1. */
int choiceIndex (const fxp::table::Setting& entry, const juce::String& word)
{
    // Key and name are tried together for each choice, so the first choice that matches either
    // wins. The index returned is what the setting stores as its value.
    for (int c = 0; c < entry.choiceCount; ++c)
        if (word.equalsIgnoreCase (entry.keys[c]) || word.equalsIgnoreCase (entry.choices[c]))
            return c;
    return -1;
}

/** The settings a factory preset sets, beside turning Bypass off. */
struct PresetValue
{
    // Catalogue index of the setting, paired with the preset's member that holds its value.
    // applyPreset() and presetList() both walk this table, so a row added here is both applied and
    // listed.
    int index;
    double FactoryPreset::*value;
};
constexpr PresetValue presetValues[] = { { fxp::freq, &FactoryPreset::frequencyHz },
                                         { fxp::thr, &FactoryPreset::thresholdDb },
                                         { fxp::range, &FactoryPreset::rangeDb } };

/** The preset a command-line word names: its key ("harsh") or its label as hosts list it ("Harsh Sibilance"), in
    any case, as choices are named; or nullptr. */
const FactoryPreset* findPreset (const juce::String& word)
{
    // The pointer returned refers to an element of factoryPresets itself, so the caller does not
    // own it.
    for (const auto& preset : factoryPresets)
        if (word.equalsIgnoreCase (preset.name) || word.equalsIgnoreCase (preset.label))
            return &preset;
    return nullptr;
}

juce::String presetNames()
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets)
        names.add (preset.name);
    return names.joinIntoString (", ");
}

/** "wide, split or bell". */
juce::String keyList (const fxp::table::Setting& entry)
{
    juce::String list;
    // The separator goes in front of each key: nothing before the first, " or " before the last, a
    // comma before the others. Two choices give "a or b".
    for (int c = 0; c < entry.choiceCount; ++c)
        list << (c == 0 ? "" : c == entry.choiceCount - 1 ? " or " : ", ") << entry.keys[c];
    return list;
}

std::optional<double> strictNumber (const juce::String& text)
{
    const auto s = text.toStdString();
    // strtod would skip leading white space, so " 5" has to be turned away here; an empty text has
    // no front() to look at.
    if (s.empty() || std::isspace ((unsigned char) s.front()))
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod (s.c_str(), &end);
    // The end pointer must reach the end of the text, which rejects "12dB" and "abc". strtod also
    // accepts "inf" and "nan", and turns "1e999" into infinity; the finite test rejects those.
    if (end != s.c_str() + s.size() || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

// Walks the arguments once, with `next` as a cursor shared between run() and value(). Handlers do
// not return errors: they call fail(), and run() stops at the first one. Use an object for a
// single run, as the result and the file list are never cleared.
class Parser
{
public:
    explicit Parser (const juce::StringArray& a) : args (a) {}

    ParsedOptions run()
    {
        bool optionsEnded = false;
        // There is no step in the loop header because value() may also move `next`, when an option
        // takes the following argument as its value.
        for (next = 0; next < args.size() && result.error.isEmpty();)
        {
            auto arg = args[next++];
            // "-j4" is "-j 4", as make and its kin take it
            if (! optionsEnded && arg.startsWith ("-j") && arg.length() > 2 && ! arg.containsChar ('='))
                arg = "-j=" + arg.substring (2);
            // A lone "-" counts as a file name, and so does everything after "--", which lets a
            // file called "-take.wav" be given.
            if (optionsEnded || arg == "-" || ! arg.startsWith ("-"))
                files.add (arg);
            else if (arg == "--")
                optionsEnded = true;
            else
                option (arg);
        }
        // Waits until the whole line is read, because only then is it known which settings were
        // given explicitly.
        applyPreset();
        // Help and the preset list need no files, so their absence is no error there.
        if (result.error.isEmpty() && ! result.options.help && ! result.options.listPresets)
            assignFiles();
        return result;
    }

private:
    void option (const juce::String& arg)
    {
        // Only the first "=" splits: "--out-dir=a=b" is the option "--out-dir" with the value
        // "a=b".
        const auto name = arg.upToFirstOccurrenceOf ("=", false, false);
        // Set anew for every option, so a value cannot carry over to the next one. "--thr=" gives
        // an empty text, which differs from no value at all.
        inlineValue = arg.containsChar ('=')
                          ? std::optional<juce::String> (arg.fromFirstOccurrenceOf ("=", false, false))
                          : std::nullopt;
        auto& o = result.options;

        // The fixed names are compared before the settings' ids, so a setting whose id equals one
        // of them could not be reached from the command line. Names are matched in exact case,
        // unlike the words for choices and presets.
        if (name == "--help" || name == "-h")
            flag (name, o.help);
        else if (name == "--keep-latency")
            flag (name, o.keepLatency);
        else if (name == "--force")
            flag (name, o.force);
        else if (name == "--quiet" || name == "-q")
            flag (name, o.quiet);
        else if (name == "--block")
            wholeNumber (name, 1, largestBlock, "samples", o.block);
        else if (name == "--jobs" || name == "-j")
            wholeNumber (name, 1, mostJobs, "files", o.jobs);
        else if (name == "--out-dir")
            folder (name, o.outDir);
        else if (name == "--report")
            folder (name, o.reportDir);
        else if (name == "--listen")
            listen (name);
        else if (name == "--preset")
            preset (name);
        else if (name == "--list-presets")
            flag (name, o.listPresets);
        else if (const int index = settingIndex (name); index >= 0)
            setting (name, index);
        else
            fail ("unknown option '" + name + "'");
    }

    /** The catalogue index of a setting's option ("--" and its id), or -1; a setting a file render cannot use (the
        key, with no key signal) has none. */
    static int settingIndex (const juce::String& name)
    {
        for (int i = 0; i < fxp::count; ++i)
            if (fxp::table::settings[i].rendered && name == juce::String ("--") + fxp::table::settings[i].id)
                return i;
        return -1;
    }

    void flag (const juce::String& name, bool& into)
    {
        if (inlineValue.has_value())
            return fail (name + " takes no value");
        into = true;
    }

    std::optional<juce::String> value (const juce::String& name)
    {
        // An inline value comes first and leaves the cursor alone. Otherwise the next argument is
        // taken whatever it looks like, so "--thr -20" works without "=".
        if (inlineValue.has_value())
            return inlineValue;
        if (next >= args.size())
        {
            fail (name + " needs a value");
            return std::nullopt;
        }
        return args[next++];
    }

    void setting (const juce::String& name, int index)
    {
        const auto& entry = fxp::table::settings[index];
        // The slot is left unset on every error path. Once filled, it counts as given by the user,
        // and a preset will not replace it.
        auto& into = result.options.settings[(size_t) index];
        if (entry.kind == ry::ParamSpec::toggle)
        {
            // A toggle must not call value(): "--bypass in.wav out.wav" would then take the input
            // file as its value.
            if (inlineValue.has_value())
                return fail (name + " takes no value");
            into = 1.0f;
            return;
        }
        const auto text = value (name);
        if (! text.has_value())
            return;
        if (entry.kind == ry::ParamSpec::choice)
        {
            const int choice = choiceIndex (entry, *text);
            if (choice < 0)
                return fail (name + ": expected " + keyList (entry) + ", not '" + *text + "'");
            // Stored as the choice's index, which settingText() rounds and looks up again.
            into = (float) choice;
            return;
        }
        const auto v = strictNumber (*text);
        if (! v.has_value())
            return fail (name + " needs a number, not '" + *text + "'");
        // No range check: 5 for a setting that ends at 0 is passed on as it is, and the host
        // parameter holds it to its range.
        into = (float) *v;
    }

    void preset (const juce::String& name)
    {
        const auto text = value (name);
        if (! text.has_value())
            return;
        // A second --preset replaces the first entirely, since values are only filled in after
        // parsing. An unknown name leaves nullptr, which makes applyPreset() do nothing.
        chosenPreset = findPreset (*text);
        if (chosenPreset == nullptr)
            fail (name + ": expected one of " + presetNames() + ", not '" + *text + "'");
    }

    /** A preset fills in what the options did not give, wherever it stands among them: an option given beside it
        always wins, so "--preset harsh --range 6" and "--range 6 --preset harsh" mean the same. */
    void applyPreset()
    {
        if (chosenPreset == nullptr)
            return;
        auto& settings = result.options.settings;
        // With "--preset harsh --range 6" the range slot already holds 6 and is skipped, while
        // frequency and threshold come from the preset.
        for (const auto& v : presetValues)
            if (! settings[(size_t) v.index].has_value())
                settings[(size_t) v.index] = (float) (chosenPreset->*(v.value));
        // An explicit --bypass has already put 1 in this slot and is kept.
        if (! settings[fxp::bypass].has_value())
            settings[fxp::bypass] = 0.0f;
    }

    void listen (const juce::String& name)
    {
        const auto text = value (name);
        if (! text.has_value())
            return;
        if (*text == "band")
            result.options.listen = Listen::band;
        else if (*text == "removed")
            result.options.listen = Listen::removed;
        else
            fail (name + ": expected band or removed, not '" + *text + "'");
    }

    // Both ends of the range are allowed. `unit` only words the message.
    void wholeNumber (const juce::String& name, int lowest, int highest, const juce::String& unit, int& into)
    {
        const auto text = value (name);
        if (! text.has_value())
            return;
        const auto v = strictNumber (*text);
        // The value is tested as a double before the cast, because converting one that does not
        // fit an int is undefined. "1e3" passes as 1000; "1.5" and "0" do not.
        if (! v.has_value() || *v != std::floor (*v) || *v < lowest || *v > highest)
            return fail (name + " needs a whole number of " + unit + " from " + juce::String (lowest) + " to "
                         + juce::String (highest) + ", not '" + *text + "'");
        into = (int) *v;
    }

    void folder (const juce::String& name, juce::String& into)
    {
        const auto text = value (name);
        if (! text.has_value())
            return;
        // An empty outDir or reportDir means that the option was not given, so "--out-dir=" would
        // otherwise switch silently to the INPUT OUTPUT form.
        if (text->isEmpty())
            return fail (name + " needs a folder");
        into = *text;
    }

    void assignFiles()
    {
        auto& o = result.options;
        // With an output folder every file is an input, even when there are just two. Without one
        // the two files are input and output, in that order.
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
        // The first message is kept, since later ones may only follow from it.
        if (result.error.isEmpty())
            result.error = message;
    }

    // Only a reference: the argument list must outlive the parser, as it does in parseOptions().
    const juce::StringArray& args;
    int next = 0;
    std::optional<juce::String> inlineValue;
    const FactoryPreset* chosenPreset = nullptr;
    juce::StringArray files;
    ParsedOptions result;
};
} // namespace

ParsedOptions parseOptions (const juce::StringArray& args)
{
    return Parser (args).run();
}

juce::String plainNumber (double v)
{
    std::ostringstream text;
    // The stream's default format gives six significant digits and drops trailing zeros. A float
    // 1.2 widened to double therefore still prints as "1.2", and a value from a million up may
    // turn to exponent form.
    text << v;
    return text.str();
}

float renderDefault (int index)
{
    // A value the Lite holds fixed goes before the catalogue's default, which may differ from it.
    for (const auto& held : lite::table::fixed)
        if (held.index == index)
            return held.value;
    return fxp::table::settings[index].def;
}

juce::String settingName (int index)
{
    for (const auto& shown : lite::table::shown)
        if (shown.index == index)
            return shown.name;
    const juce::String name (fxp::table::settings[index].name);
    // Only the first letter stays a capital, so "Stereo Link" becomes "Stereo link".
    return name.substring (0, 1).toUpperCase() + name.substring (1).toLowerCase();
}

namespace
{
/** What the help shows in place of a setting's value: its unit in capitals ("HZ", "DB"), N for a sign ("%"). */
juce::String placeholder (const fxp::table::Setting& entry)
{
    const juce::String unit (entry.unit);
    // A unit made up of letters alone can stand as a word in the help; "%" cannot, hence N.
    return unit.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ? unit.toUpperCase() : "N";
}

juce::String optionColumn (const juce::String& option)
{
    // Descriptions start in column 19. "--thr DB" is 8 characters, 10 with its indent, and gets 9
    // spaces. From 17 characters on no gap would be left, so the description moves to a line of
    // its own at the same column.
    return option.length() < 17 ? ("  " + option).paddedRight (' ', 19)
                                : "  " + option + "\n" + juce::String::repeatedString (" ", 19);
}

// One line per setting, from the settings table, e.g.
// "  --thr DB         Threshold, -60 to 0 dB (default -14)".
juce::String settingLines()
{
    juce::String lines;
    // Follows the same `rendered` flag as settingIndex(), so the help lists exactly the settings
    // that the parser accepts.
    for (int i = 0; i < fxp::count; ++i)
    {
        const auto& entry = fxp::table::settings[i];
        if (! entry.rendered)
            continue;
        const juce::String option = juce::String ("--") + entry.id;
        if (entry.kind == ry::ParamSpec::toggle)
            lines << optionColumn (option) << settingName (i) << ": render with it on\n";
        else if (entry.kind == ry::ParamSpec::choice)
            lines << optionColumn (option + " NAME") << settingName (i) << ": " << keyList (entry) << " (default "
                  << entry.keys[(int) renderDefault (i)] << ")\n";
        else
            lines << optionColumn (option + " " + placeholder (entry)) << settingName (i) << ", "
                  << plainNumber (entry.min) << " to " << plainNumber (entry.max) << " " << entry.unit << " (default "
                  << plainNumber (renderDefault (i)) << ")\n";
    }
    return lines;
}
} // namespace

juce::String settingText (int index, float value)
{
    const auto& entry = fxp::table::settings[index];
    // Toggles and choices are floats here, so a toggle is on above one half, and a choice is
    // rounded to the nearest index and held inside the list before the lookup.
    if (entry.kind == ry::ParamSpec::toggle)
        return value > 0.5f ? "on" : "off";
    if (entry.kind == ry::ParamSpec::choice)
        return entry.choices[juce::jlimit (0, entry.choiceCount - 1, (int) std::lround (value))];
    // From 100 up the fraction is dropped, below that two decimals are kept: 6500.4 shows as 6500
    // and 1.234 as 1.23.
    const float shown = std::abs (value) >= 100.0f ? (float) juce::roundToInt (value)
                                                   : std::round (value * 100.0f) / 100.0f;
    return plainNumber (shown) + " " + entry.unit;
}

juce::String helpText()
{
    const juce::String usage =
        "usage: zuzov-render [options] INPUT OUTPUT\n"
        "       zuzov-render [options] --out-dir DIR INPUT...\n"
        "\n"
        "De-esses audio files offline through the Velloran Zuzov Lite processor, exactly as a host plays it;\n"
        "the settings the Lite keeps to itself are options here too.\n"
        "Reads WAV, AIFF, FLAC and Ogg Vorbis; writes WAV, AIFF or FLAC, chosen by OUTPUT's extension, with the\n"
        "input's channels (mono or stereo), sample rate and bit depth (or the nearest depth the format holds).\n"
        "With --out-dir each output takes its input's name (Ogg inputs become .wav); the folder is created if\n"
        "needed.\n"
        "\n"
        "settings (the defaults are the Lite plug-in's, so a render without them sounds as it does in a host):\n";
    // Opens with the continuation of the settings section, indented by the same 19 columns as
    // optionColumn(). The defaults and limits quoted below are plain text and must be kept in step
    // with Options and the parser.
    const juce::String rest =
        "                   values outside a range are held to it, as a host would; a choice is named by\n"
        "                   its short name or its full one (\"split\" or \"Split band\")\n"
        "  --preset NAME    start from a factory preset (see --list-presets), by its short name or the name hosts\n"
        "                   list (\"harsh\" or \"Harsh Sibilance\"): it sets Frequency, Threshold and Range and\n"
        "                   turns Bypass off; those options given beside it win, wherever they stand\n"
        "  --list-presets   list the factory presets with their values\n"
        "  --listen WHAT    write what the de-esser listens to instead of the result: band (the detected\n"
        "                   band) or removed (what it takes away)\n"
        "\n"
        "options:\n"
        "  -j N, --jobs N   render N files at once, 1 to 256 (default: one per core); outputs are the same\n"
        "                   whatever N, and summaries come in the order of the inputs\n"
        "  --report DIR     write, per file, a plot of its input level, reduction and threshold crossings\n"
        "                   with its totals (an 800 x 360 PNG named after the output), and report.csv with a\n"
        "                   row per file; the folder is created if needed\n"
        "  --block N        host block size in samples, 1 to 65536 (default 512)\n"
        "  --keep-latency   keep the look-ahead delay at the start (the output is longer by it); by default the\n"
        "                   delay is trimmed and the tail flushed, so the output lines up with the input\n"
        "  --force          replace existing output and report files (never done otherwise)\n"
        "  --quiet, -q      print errors only\n"
        "  --help, -h       this text\n"
        "\n"
        "A progress bar shows on a terminal; each finished file gets one summary line. Outputs are written to a\n"
        "hidden file beside them and renamed on success, so a failed render leaves nothing behind. A batch goes\n"
        "on past a bad file.\n"
        "\n"
        "exit status: 0 all files rendered, 1 a file (or the report) failed, 2 unusable command line,\n"
        "130 interrupted\n";
    return usage + settingLines() + rest;
}

juce::String presetList()
{
    juce::String text;
    for (const auto& preset : factoryPresets)
    {
        // Padding does not shorten: a name of 14 characters or a label of 18 would touch what
        // follows, so longer ones need wider columns.
        text << juce::String (preset.name).paddedRight (' ', 14) << juce::String (preset.label).paddedRight (' ', 18);
        for (const auto& v : presetValues)
            text << "  " << settingName (v.index) << " " << settingText (v.index, (float) (preset.*(v.value)));
        text << "\n";
    }
    return text;
}

} // namespace zuzov::render
