// zuzov-ardour-audit: what the DAW test reads back from a session, as numbers a shell script can judge.
//
//   zuzov-ardour-audit compare REFERENCE ACTUAL [--from S] [--to S] [--equal DB | --differ DB]
//     REFERENCE and ACTUAL are audio files, or comma-separated lists of mono files, one per channel (the DAW writes
//     a bounce as one file per channel). Between --from and --to seconds it prints how far ACTUAL is from
//     REFERENCE: the difference's RMS relative to REFERENCE's, in dB, and the lag (within +-256 samples) at which
//     they match best. --equal DB passes when the difference is below -DB dB at lag 0 and lag 0 is the best match;
//     --differ DB passes when it is above -DB dB.
//   zuzov-ardour-audit level AUDIO [--from S] [--to S]
//     Prints AUDIO's RMS level over all its channels between --from and --to seconds, in dB below full scale.
//   zuzov-ardour-audit state FILE
//     Finds the plug-in's saved state in a session file (a VST3 chunk in the .ardour file, or the framework's state
//     property in an LV2 state.ttl) and prints its parameters as "id=value" lines.
// Exit status: 0 passed (or state printed), 1 failed, 2 unusable command line or files.

#include <cmath>
#include <iostream>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace zuzov::ardouraudit
{

namespace
{
constexpr int searchedLag = 256;

/** The channels of one take, however many files they came in. */
struct Take
{
    std::vector<std::vector<float>> channels;
    double rate = 0;
    juce::String error;

    std::int64_t length() const
    {
        std::int64_t n = channels.empty() ? 0 : (std::int64_t) channels.front().size();
        for (const auto& c : channels)
            n = std::min (n, (std::int64_t) c.size());
        return n;
    }
};

Take load (const juce::String& list)
{
    Take take;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& path : juce::StringArray::fromTokens (list, ",", ""))
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));

        if (reader == nullptr)
        {
            take.error = "cannot read " + path;
            return take;
        }

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        take.rate = reader->sampleRate;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            take.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    }

    if (take.channels.empty())
        take.error = "no audio in '" + list + "'";

    return take;
}

/** RMS of (actual shifted by lag) - reference over [from, to), relative to the reference's RMS there, in dB. */
double differenceDb (const Take& reference, const Take& actual, std::int64_t from, std::int64_t to, int lag)
{
    double diff = 0, ref = 0;

    for (size_t c = 0; c < reference.channels.size(); ++c)
    {
        const auto& r = reference.channels[c];
        const auto& a = actual.channels[c];

        for (auto i = from; i < to; ++i)
        {
            const auto j = i + lag;
            const double av = (j >= 0 && j < (std::int64_t) a.size()) ? a[(size_t) j] : 0.0;
            const double d = av - r[(size_t) i];
            diff += d * d;
            ref += (double) r[(size_t) i] * r[(size_t) i];
        }
    }

    if (ref <= 0)
        return diff <= 0 ? -300.0 : 300.0;

    return diff <= 0 ? -300.0 : 10.0 * std::log10 (diff / ref);
}

int compare (const juce::StringArray& args)
{
    const auto option = [&args] (const juce::String& name, double fallback)
    {
        const int i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1].getDoubleValue() : fallback;
    };

    if (args.size() < 3)
        return 2;

    const auto reference = load (args[1]);
    const auto actual = load (args[2]);

    if (reference.error.isNotEmpty() || actual.error.isNotEmpty())
    {
        std::cout << (reference.error.isNotEmpty() ? reference.error : actual.error) << std::endl;
        return 2;
    }

    if (reference.channels.size() != actual.channels.size() || reference.rate != actual.rate)
    {
        std::cout << "channels or rates differ: " << reference.channels.size() << " at " << reference.rate
                  << " Hz against " << actual.channels.size() << " at " << actual.rate << " Hz" << std::endl;
        return 1;
    }

    const auto length = std::min (reference.length(), actual.length());
    const auto from = juce::jlimit<std::int64_t> (0, length, (std::int64_t) (option ("--from", 0) * reference.rate));
    const auto to = juce::jlimit<std::int64_t> (from, length, (std::int64_t) (option ("--to", 1.0e9) * reference.rate));
    const auto margin = std::min<std::int64_t> (searchedLag, to - from);

    const double atZero = differenceDb (reference, actual, from, to, 0);
    int bestLag = 0;
    double best = atZero;

    // Lags are compared over the same inner span, so that none of them reads past the ends.
    for (int lag = -searchedLag; lag <= searchedLag; lag += 1)
    {
        const double d = differenceDb (reference, actual, std::max (from, (std::int64_t) margin), to - margin, lag);
        if (d < best - 0.01)
        {
            best = d;
            bestLag = lag;
        }
    }

    std::cout << "difference " << juce::String (atZero, 1) << " dB over "
              << juce::String ((double) from / reference.rate, 3) << "-"
              << juce::String ((double) to / reference.rate, 3) << " s, best match at lag " << bestLag << " ("
              << juce::String (best, 1) << " dB); lengths " << reference.length() << " and " << actual.length()
              << std::endl;

    if (args.contains ("--equal"))
        return atZero < -option ("--equal", 60) && bestLag == 0 ? 0 : 1;

    if (args.contains ("--differ"))
        return atZero > -option ("--differ", 20) ? 0 : 1;

    return 0;
}

int level (const juce::StringArray& args)
{
    if (args.size() < 2)
        return 2;

    const auto take = load (args[1]);
    if (take.error.isNotEmpty())
    {
        std::cout << take.error << std::endl;
        return 2;
    }

    const auto option = [&args] (const juce::String& name, double fallback)
    {
        const int i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1].getDoubleValue() : fallback;
    };
    const auto from = juce::jlimit<std::int64_t> (0, take.length(), (std::int64_t) (option ("--from", 0) * take.rate));
    const auto to = juce::jlimit<std::int64_t> (from, take.length(),
                                                (std::int64_t) (option ("--to", 1.0e9) * take.rate));
    if (to <= from)
    {
        std::cout << "no samples between --from and --to" << std::endl;
        return 2;
    }

    double sum = 0;
    for (const auto& c : take.channels)
        for (auto i = from; i < to; ++i)
            sum += (double) c[(size_t) i] * c[(size_t) i];

    const double mean = sum / ((double) (to - from) * (double) take.channels.size());
    std::cout << juce::String (mean > 0 ? 10.0 * std::log10 (mean) : -300.0, 2) << std::endl;
    return 0;
}

/** The plug-in's state block: the framework's binary XML, found after its "VC2!" magic in the decoded bytes. */
std::unique_ptr<juce::XmlElement> stateIn (const juce::MemoryBlock& bytes)
{
    const char magic[] = { 'V', 'C', '2', '!' };
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 0; i + 8 < bytes.getSize(); ++i)
        if (std::memcmp (data + i, magic, 4) == 0)
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (data + i, (int) (bytes.getSize() - i)))
                return xml;

    return nullptr;
}

int state (const juce::StringArray& args)
{
    if (args.size() < 2)
        return 2;

    const juce::File file (args[1]);
    const auto text = file.loadFileAsString();
    std::unique_ptr<juce::XmlElement> xml;

    if (file.hasFileExtension ("ttl"))
    {
        // The framework keeps its state as one string property, in its own base64 flavour ("size.chars").
        for (const auto& token : juce::StringArray::fromTokens (text, " \t\r\n", "\""))
        {
            const auto unquoted = token.unquoted();
            juce::MemoryBlock block;
            if (unquoted.length() > 16 && unquoted.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789")
                && block.fromBase64Encoding (unquoted) && (xml = stateIn (block)) != nullptr)
                break;
        }
    }
    else
    {
        // The DAW keeps a VST3 plug-in's state as standard base64 between <chunk> tags.
        for (int at = text.indexOf ("<chunk>"); at >= 0 && xml == nullptr; at = text.indexOf (at + 1, "<chunk>"))
        {
            const auto encoded = text.substring (at + 7, text.indexOf (at, "</chunk>")).trim();
            juce::MemoryOutputStream decoded;
            if (juce::Base64::convertFromBase64 (decoded, encoded))
                xml = stateIn (decoded.getMemoryBlock());
        }
    }

    if (xml == nullptr)
    {
        std::cout << "no plug-in state in " << file.getFullPathName() << std::endl;
        return 1;
    }

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        std::cout << param->getStringAttribute ("id") << "=" << param->getStringAttribute ("value") << std::endl;

    return 0;
}
} // namespace

} // namespace zuzov::ardouraudit

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    int status = 2;

    if (args[0] == "compare")
        status = zuzov::ardouraudit::compare (args);
    else if (args[0] == "state")
        status = zuzov::ardouraudit::state (args);
    else if (args[0] == "level")
        status = zuzov::ardouraudit::level (args);

    if (status == 2)
        std::cerr
            << "usage: zuzov-ardour-audit compare REFERENCE ACTUAL [--from S] [--to S] [--equal DB | --differ DB]\n"
               "       zuzov-ardour-audit level AUDIO [--from S] [--to S]\n"
               "       zuzov-ardour-audit state FILE"
            << std::endl;

    return status;
}
