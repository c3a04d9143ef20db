// The standalone app as a JACK client, heard from another JACK client: this one. standalone-jack.sh drives it.
//
//   zuzov_jack_voice play APP_CLIENT SECONDS SENT.wav GOT.wav
//     makes the demo voice at the server's rate, writes it as SENT.wav (stereo, the same on both channels), connects
//     its two outputs to APP_CLIENT:in_1/in_2 and APP_CLIENT:out_1/out_2 to its two inputs, plays the voice from the
//     first cycle after the connections are made and records what comes back for as long again plus a second
//     (the way through the app and back is a cycle or two and the app's look-ahead); writes that as GOT.wav.
//   zuzov_jack_voice compare SECONDS SENT.wav RENDERED.wav GOT.wav
//     finds where the rendered voice lies in GOT.wav (the latency of the round trip), and for every sibilant burst of
//     the voice compares how much the app took off the 5-10 kHz band with how much the renderer did, and for every
//     voiced part how much either changed what lies below the crossover. Prints a table; exits 0 when the app's cut
//     is at least 6 dB on every burst and within 1 dB of the renderer's, and the voiced parts are within 0.5 dB.
//
// Exits 2 on a usage error, 1 on a failure, saying why on standard error.

#include "AudioFiles.h"
#include "BandLevel.h"
#include "DemoVoice.h"

#include <jack/jack.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace jackvoice
{

constexpr int channels = 2;

int fail (const std::string& why)
{
    std::fprintf (stderr, "FAIL: %s\n", why.c_str());
    return 1;
}

/** What the process callback plays and records; set up before activation, read back after `finished`. */
struct Session
{
    std::vector<float> voice;            // played on every output
    std::vector<std::vector<float>> got; // recorded, one per input, `length` long
    size_t length = 0;                   // frames to record
    size_t position = 0;                 // audio thread only, until finished
    std::atomic<bool> playing { false }; // set by the main thread once the connections stand
    std::atomic<bool> done { false };
    std::atomic<int> xruns { 0 };
    sem_t finished;
    jack_port_t* outs[channels] {};
    jack_port_t* ins[channels] {};
};

/** JACK's process thread, once a cycle: copies the voice out and what came in to the recording, from preallocated
    buffers only; posts `finished` once, when the recording is full. */
int process (jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*> (arg);
    const bool on = s.playing.load (std::memory_order_acquire) && ! s.done.load (std::memory_order_relaxed);

    for (int c = 0; c < channels; ++c)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (s.outs[c], frames));
        const auto* in = static_cast<const float*> (jack_port_get_buffer (s.ins[c], frames));

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const auto at = s.position + i;
            out[i] = on && at < s.voice.size() ? s.voice[at] : 0.0f;
            if (on && at < s.length)
                s.got[(size_t) c][at] = in[i];
        }
    }

    if (on)
    {
        s.position += frames;
        if (s.position >= s.length)
        {
            s.done.store (true, std::memory_order_release);
            sem_post (&s.finished);
        }
    }
    return 0;
}

/** JACK's notification thread, on every over- or underrun of the server. */
int onXrun (void* arg)
{
    ++static_cast<Session*> (arg)->xruns;
    return 0;
}

std::vector<std::vector<float>> stereo (const std::vector<float>& mono)
{
    return std::vector<std::vector<float>> (channels, mono);
}

int play (const std::string& app, double seconds, const juce::File& sentFile, const juce::File& gotFile)
{
    jack_status_t status {};
    auto* client = jack_client_open ("zuzov-jack-voice", JackNoStartServer, &status);
    if (client == nullptr)
        return fail ("no JACK server to connect to (status " + std::to_string ((int) status) + ")");

    const double rate = jack_get_sample_rate (client);
    Session s;
    s.voice = zuzov::demo::makeVoice (seconds, rate).samples;
    s.length = s.voice.size() + (size_t) rate;
    s.got.assign (channels, std::vector<float> (s.length, 0.0f));
    sem_init (&s.finished, 0, 0);
    rendertest::writeAudio (sentFile, stereo (s.voice), rate, 32);

    for (int c = 0; c < channels; ++c)
    {
        const auto n = std::to_string (c + 1);
        s.outs[c] = jack_port_register (client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        s.ins[c] = jack_port_register (client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (s.outs[c] == nullptr || s.ins[c] == nullptr)
            return fail ("could not register this client's ports");
    }

    jack_set_process_callback (client, process, &s);
    jack_set_xrun_callback (client, onXrun, &s);
    if (jack_activate (client) != 0)
        return fail ("could not activate this client");

    for (int c = 0; c < channels; ++c)
    {
        const auto n = std::to_string (c + 1);
        const auto appIn = app + ":in_" + n, appOut = app + ":out_" + n;
        if (jack_connect (client, jack_port_name (s.outs[c]), appIn.c_str()) != 0)
            return fail ("could not connect to " + appIn);
        if (jack_connect (client, appOut.c_str(), jack_port_name (s.ins[c])) != 0)
            return fail ("could not connect " + appOut);
    }

    // jack_connect returns once the server holds the connection: the next cycle runs through the app.
    s.playing.store (true, std::memory_order_release);

    // The dummy server keeps its own clock, so the recording takes its length in wall time however loaded the
    // machine; the limit is only for a server or app that stopped.
    timespec limit {};
    clock_gettime (CLOCK_REALTIME, &limit);
    limit.tv_sec += (time_t) (10.0 * (double) s.length / rate) + 30;
    int waited = 0;
    while ((waited = sem_timedwait (&s.finished, &limit)) != 0 && errno == EINTR)
        continue;

    const auto latency = [&]
    {
        jack_latency_range_t range {};
        jack_port_get_latency_range (s.ins[0], JackCaptureLatency, &range);
        return range.max;
    }();
    jack_deactivate (client);
    jack_client_close (client);

    if (waited != 0)
        return fail ("the recording did not finish");

    rendertest::writeAudio (gotFile, s.got, rate, 32);
    std::printf ("played %zu frames at %.0f Hz, recorded %zu; capture latency the server reports %u frames, "
                 "%d xruns\n",
                 s.voice.size(), rate, s.length, latency, s.xruns.load());
    return 0;
}

/** The lag (in frames) at which `got` best matches `reference`: a coarse search by envelope, then sample by sample
    around it. */
size_t bestLag (const std::vector<float>& reference, const std::vector<float>& got, size_t maxLag)
{
    const auto score = [&] (size_t lag, size_t step)
    {
        double sum = 0;
        for (size_t i = 0; i + lag < got.size() && i < reference.size(); i += step)
            sum += (double) reference[i] * got[i + lag];
        return sum;
    };

    size_t best = 0;
    double bestScore = -1e300;
    for (size_t lag = 0; lag <= maxLag; ++lag)
        if (const auto v = score (lag, 7); v > bestScore)
            bestScore = v, best = lag;

    const auto from = best > 16 ? best - 16 : 0;
    bestScore = -1e300;
    for (size_t lag = from; lag <= best + 16; ++lag)
        if (const auto v = score (lag, 1); v > bestScore)
            bestScore = v, best = lag;
    return best;
}

int compare (double seconds, const juce::File& sentFile, const juce::File& renderedFile, const juce::File& gotFile)
{
    const auto sent = rendertest::readAudio (sentFile);
    const auto rendered = rendertest::readAudio (renderedFile);
    const auto got = rendertest::readAudio (gotFile);
    if (sent.channels.size() != (size_t) channels || rendered.channels.size() != (size_t) channels
        || got.channels.size() != (size_t) channels)
        return fail ("expected three stereo files");
    if (rendered.length() != sent.length() || got.length() < sent.length())
        return fail ("the files' lengths do not fit: sent " + std::to_string (sent.length()) + ", rendered "
                     + std::to_string (rendered.length()) + ", got " + std::to_string (got.length()));

    const double rate = sent.rate;
    const auto voice = zuzov::demo::makeVoice (seconds, rate);
    const auto lag = bestLag (rendered.channels[0], got.channels[0], got.length() - sent.length());

    // What came back, moved to where the rendered voice lies.
    std::vector<std::vector<float>> aligned (channels);
    double difference = 0, power = 0;
    for (int c = 0; c < channels; ++c)
    {
        aligned[(size_t) c].assign (got.channels[(size_t) c].begin() + (long) lag,
                                    got.channels[(size_t) c].begin() + (long) (lag + sent.length()));
        for (size_t i = 0; i < sent.length(); ++i)
        {
            const double d = aligned[(size_t) c][i] - rendered.channels[(size_t) c][i];
            difference += d * d;
            power += (double) rendered.channels[(size_t) c][i] * rendered.channels[(size_t) c][i];
        }
    }
    std::printf ("round trip %zu frames (%.2f ms); app against renderer: difference %.1f dB below the signal\n", lag,
                 1000.0 * (double) lag / rate, 10.0 * std::log10 (power / std::max (difference, 1e-30)));

    constexpr double edge = 0.025; // left out at both ends of every segment, as the renderer's own test does
    int bad = 0;
    std::printf ("%-9s %-7s %-3s %12s %12s\n", "segment", "at s", "ch", "app dB", "renderer dB");
    for (int c = 0; c < channels; ++c)
    {
        const auto& in = sent.channels[(size_t) c];
        const auto highIn = rendertest::bandFiltered (in, rate, 5000.0, 10000.0);
        const auto lowIn = rendertest::bandFiltered (in, rate, 60.0, 3500.0);
        const auto highApp = rendertest::bandFiltered (aligned[(size_t) c], rate, 5000.0, 10000.0);
        const auto lowApp = rendertest::bandFiltered (aligned[(size_t) c], rate, 60.0, 3500.0);
        const auto highRender = rendertest::bandFiltered (rendered.channels[(size_t) c], rate, 5000.0, 10000.0);
        const auto lowRender = rendertest::bandFiltered (rendered.channels[(size_t) c], rate, 60.0, 3500.0);

        for (const auto& s : voice.segments)
        {
            const double from = s.start + edge, to = s.end - edge;
            const bool burst = s.kind == zuzov::demo::Segment::sibilant;
            // A burst: how much the band lost; a voiced part: how much what lies below the crossover changed.
            const auto change = [&] (const std::vector<double>& input, const std::vector<double>& output)
            {
                return burst
                           ? rendertest::levelDb (input, rate, from, to) - rendertest::levelDb (output, rate, from, to)
                           : rendertest::levelDb (output, rate, from, to) - rendertest::levelDb (input, rate, from, to);
            };
            const double app = burst ? change (highIn, highApp) : change (lowIn, lowApp);
            const double renderer = burst ? change (highIn, highRender) : change (lowIn, lowRender);
            const bool ok = burst ? app >= 6.0 && std::abs (app - renderer) <= 1.0 : std::abs (app - renderer) <= 0.5;
            bad += ok ? 0 : 1;
            std::printf ("%-9s %-7.3f %-3d %12.2f %12.2f%s\n", burst ? "burst" : "voiced", s.start, c, app, renderer,
                         ok ? "" : "  <- off");
        }
    }

    if (bad > 0)
        return fail (std::to_string (bad) + " segments came back from the app unlike the renderer's");
    std::printf ("PASS the app's cut of every burst is the renderer's within 1 dB, and the voiced parts are kept\n");
    return 0;
}

} // namespace jackvoice

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    const auto file = [] (const std::string& path)
    { return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path)); };

    if (args.size() == 5 && args[0] == "play")
        return jackvoice::play (args[1], std::stod (args[2]), file (args[3]), file (args[4]));
    if (args.size() == 5 && args[0] == "compare")
        return jackvoice::compare (std::stod (args[1]), file (args[2]), file (args[3]), file (args[4]));

    std::fprintf (stderr, "usage: zuzov_jack_voice play APP_CLIENT SECONDS SENT.wav GOT.wav\n"
                          "       zuzov_jack_voice compare SECONDS SENT.wav RENDERED.wav GOT.wav\n");
    return 2;
}
