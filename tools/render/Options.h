#pragma once

#include <array>
#include <optional>

#include <juce_core/juce_core.h>

#include "zuzov/SettingsTable.h"

namespace zuzov::render
{

/** One value per de-esser setting, in catalogue order and in each setting's own units (a choice as its index, a
    toggle as 0 or 1); an unset one keeps the renderer's default. */
using SettingValues = std::array<std::optional<float>, fxp::count>;

/** What the render lets the listener hear in place of the result: the de-esser's own listen modes. */
enum class Listen {
    result,
    band,   // the detector's band
    removed // what the de-esser takes away
};

/** The share of a batch one worker renders: the K-th (1-based) of N interleaved shares of the input list, so share
    K takes the files at positions K, K+N, K+2N... */
struct Shard
{
    int k = 1;
    int n = 1;
};

/** What the command line asks for. Paths are kept as typed; they are resolved against the working folder later. */
struct Options
{
    int block = 512;
    SettingValues settings;
    Listen listen = Listen::result;
    int jobs = 0; // files rendered at once; 0: one per core
    bool keepLatency = false;
    bool force = false;
    bool skipExisting = false; // pass over outputs already rendered rather than refuse them
    bool mergeReports = false; // join report tables: `inputs` are then their folders
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool listPresets = false;
    juce::String outDir;        // empty: the INPUT OUTPUT form
    juce::String reportDir;     // empty: no report
    juce::String filesFrom;     // a list of inputs, one a line ("-": standard input); read into `inputs` later
    std::optional<Shard> shard; // as given; unset: from Slurm's array variables, or the whole list
    juce::StringArray inputs;
    juce::String output;     // the INPUT OUTPUT form only
    juce::StringArray notes; // what the options imply that the user may not expect, said once before the batch
};

/** The options, or the reason the command line is unusable (a one-line message; exit status 2). */
struct ParsedOptions
{
    Options options;
    juce::String error;
};

/** Reads the arguments after the program name. Options may come before, between or after the files; "--" ends them.
    Values follow as the next argument or after "=". A later option of the same name wins. */
ParsedOptions parseOptions (const juce::StringArray& args);

/** "K/N" as --shard takes it, or nothing if it is not that. */
std::optional<Shard> parseShard (const juce::String& text);

/** The text --version prints: the program's name and the release it belongs to. */
juce::String versionText();

/** The text --help prints. */
juce::String helpText();

/** The text --list-presets prints: each factory preset of both editions, its name, label and values. */
juce::String presetList();

/** The value the renderer uses for a setting nobody set: the Lite's own (its held value, or the catalogue's
    default), so that a render with no options sounds as the plug-in does in a host. */
float renderDefault (int index);

/** A setting as the help, the report and notes name it: the Lite's display name where it shows the setting, else
    the catalogue's name in sentence case ("Stereo link"). */
juce::String settingName (int index);

/** A number as the help, the report and its table print it: whole numbers without a fraction, others in six
    significant digits ("6500", "1.2"). */
juce::String plainNumber (double v);

/** A setting's value as text with its unit, a choice by its name: "6500 Hz", "Split band", "on". */
juce::String settingText (int index, float value);

} // namespace zuzov::render
