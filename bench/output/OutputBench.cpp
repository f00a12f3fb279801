// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Sound output cost and responsiveness on a private PulseAudio server with a null sink.
//   output_bench [seconds per player, default 20] [runs, default 3]
// For each player: CPU seconds of the player and of the server while it plays a 60 s VBR MP3,
// scaled to 30 s (medians of the runs). Then the delay from a pause, a seek and a volume change
// to the change heard on the sink's monitor, against the frame the library reports heard.
#include "Engine.h"
#include "GeneratedSource.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Starts a private PulseAudio server with a null sink, then runs each player in a forked child for
// a fixed time, taking the child's CPU from wait4 and the server's from /proc. The globals dir and
// serverPid are set in main, and startServer must succeed before measure or recordWhile is used,
// since they read the server's ticks and record its monitor. Response delays come from playing an
// index-coded stream while parec records the monitor, then comparing the frames heard with the
// engine's heardFrames at the moment of the call.
constexpr int rate = 44100;
fs::path dir;
pid_t serverPid = -1;

// Returns the user plus system CPU seconds of pid, or 0 when the stat text has no closing
// parenthesis, for example when the file cannot be read.
double ticksOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    // Skipping ") " past the last parenthesis copes with command names that hold spaces or
    // parentheses, and makes fields[0] the state field.
    size_t at = close + 2;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    // utime and stime are fields 14 and 15; fields[0] is field 3.
    return (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
}

// Flushing every stdio stream before fork keeps buffered output from being written twice, once by
// the parent and once by the child.
pid_t spawn(const std::function<void()>& child) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        child();
        // Reached only if child returns, as when an exec fails; _exit ends the copy without
        // flushing the parent's copied buffers again.
        _exit(127);
    }
    return pid;
}

bool startServer() {
    const std::string socket = (dir / "native").string();
    serverPid = spawn([&] {
        // Server errors go to pulse.log, the file main names when the start fails.
        if (!freopen((dir / "pulse.log").c_str(), "w", stderr))
            _exit(127);
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
               "--use-pid-file=no", "--system=no", "-F", "/dev/null",
               ("--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket).c_str(),
               "--load=module-null-sink sink_name=out format=s16le channels=2 rate=44100", nullptr);
    });
    // Set in the parent before any other child exists, so pactl, parec and every player connect to
    // this server and not to a session's own.
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    // Waits up to 500 × 20 ms, about 10 s, for the socket to exist and pactl to answer.
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(socket) && std::system("pactl info >/dev/null 2>&1") == 0)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

struct Cost {
    double player = 0, server = 0;
};

// One player for `seconds`: its own CPU (it is our child) and the server's meanwhile.
Cost measure(const std::function<void()>& player, int seconds) {
    // Sampled before the fork so the difference covers the player's whole life.
    const double serverBefore = ticksOf(serverPid);
    const pid_t pid = spawn(player);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // playWithLibrary's handler turns SIGTERM into _exit(0); the external players end on it by
    // default.
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double player_ = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                           usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    return {player_, ticksOf(serverPid) - serverBefore};
}

void playWithLibrary(const std::string& file, bool analyzer) {
    vbmp3::Engine engine;
    engine.init();
    TrackInfo8 info{};
    if (!engine.open(file.c_str(), &info) || !engine.play())
        _exit(1);
    int32_t a[VBMP3_SPECTRUM_VALUES], b[VBMP3_SPECTRUM_VALUES];
    // The handler leaves at once, which is the only way out of the endless loop below.
    signal(SIGTERM, [](int) { _exit(0); });
    for (;;) {
        // As the window does: the position once a second, the dancer's spectrum at 30 fps.
        for (int i = 0; i < 30; ++i) {
            if (analyzer)
                engine.spectrum(a, b);
            std::this_thread::sleep_for(33ms);
        }
        // Each outer pass is 30 × 33 ms, about one second, plus the time the spectrum calls take.
        engine.state(nullptr);
    }
}

// Takes a copy to sort; with an even count it returns the upper middle, so {1,2,3,4} gives 3, and
// an empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Frames heard of an index-coded stream on the monitor (see GeneratedSource.h).
std::vector<Span> recordWhile(const std::function<void()>& action) {
    const std::string raw = (dir / "monitor.raw").string();
    const pid_t recorder = spawn([&] {
        if (!freopen(raw.c_str(), "w", stdout))
            _exit(127);
        execlp("parec", "parec", "-d", "out.monitor", "--raw", "--format=s16le", "--channels=2",
               "--rate=44100", "--latency-msec=10", nullptr);
    });
    // Gives parec time to connect before the action makes any sound.
    std::this_thread::sleep_for(200ms);
    action();
    // SIGINT lets parec stop and write out what it recorded before the file is read.
    kill(recorder, SIGINT);
    waitpid(recorder, nullptr, 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // An odd trailing byte is dropped by the division.
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return heardRuns(samples);
}

// Milliseconds from asking for a change to the last frame heard before it.
double responseMs(const char* what) {
    vbmp3::Engine engine;
    engine.init();
    // Frame 352800, the target of seek(8); heard runs starting there or later belong to the sound
    // after the seek.
    const int64_t seekTo = 8 * int64_t{rate};
    int64_t asked = 0;
    const std::vector<Span> runs = recordWhile([&] {
        engine.open(indexSource(rate, 10 * rate), nullptr);
        engine.play();
        std::this_thread::sleep_for(1500ms);
        // The frame reported heard at the call is the zero point of the delay.
        asked = engine.heardFrames();
        if (std::strcmp(what, "pause") == 0)
            engine.pause();
        else if (std::strcmp(what, "seek") == 0)
            engine.seek(8);
        else
            engine.setVolume(0, 0);
        // 800 ms leaves the change time to reach the monitor before close.
        std::this_thread::sleep_for(800ms);
        engine.close();
    });
    engine.free();
    int64_t lastBefore = -1;
    // Takes the latest frame of any run that began before the seek target. For example, asked
    // 66150 (1.5 s) and lastBefore 70560 give 4410 × 1000 / 44100 = 100 ms; −1 means nothing was
    // heard before the target.
    for (const Span& r : runs)
        if (r.first < seekTo)
            lastBefore = std::max(lastBefore, r.last);
    return lastBefore < 0 ? -1 : (lastBefore - asked) * 1000.0 / rate;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    dir = fs::temp_directory_path() / ("output-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // HOME and XDG_RUNTIME_DIR inside dir keep the server's and clients' files away from the
    // user's session, and remove_all clears them.
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // The library picks its default output; only the SDL2 entry sets a driver, and it does so
    // inside its own child.
    unsetenv("SDL_AUDIODRIVER");
    if (!startServer()) {
        std::fprintf(stderr, "output_bench: no PulseAudio server started (see %s)\n",
                     (dir / "pulse.log").c_str());
        return 1;
    }
    const std::string song = (dir / "song.mp3").string();
    const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + (dir / "song.wav").string() +
                             "' synth 60 sine 110-1760 sine 330-2640 tremolo 3 60 gain -6 && "
                             "lame --quiet -V 2 '" +
                             (dir / "song.wav").string() + "' '" + song + "'";
    if (std::system(make.c_str()) != 0)
        return 1;

    struct Player {
        const char* name;
        std::function<void()> run;
    } players[] = {
        {"zemplay (PulseAudio)", [&] { playWithLibrary(song, false); }},
        {"zemplay + analyzer", [&] { playWithLibrary(song, true); }},
        {"zemplay via SDL2",
         [&] {
             setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
             playWithLibrary(song, false);
         }},
        {"mpg123 -o pulse",
         [&] {
             if (!freopen("/dev/null", "w", stderr))
                 _exit(127);
             execlp("mpg123", "mpg123", "-q", "-o", "pulse", song.c_str(), nullptr);
         }},
        {"mpv --ao=pulse",
         [&] {
             execlp("mpv", "mpv", "--no-config", "--no-video", "--no-terminal", "--ao=pulse",
                    song.c_str(), nullptr);
         }},
    };
    std::printf("CPU seconds per 30 s of playback (median of %d runs of %d s)\n", runs, seconds);
    std::printf("%-24s %8s %8s %8s\n", "player", "player", "server", "total");
    for (const Player& p : players) {
        std::vector<double> player, server, total;
        for (int r = 0; r < runs; ++r) {
            const Cost c = measure(p.run, seconds);
            // Scaled to 30 s of playback, so 0.4 s measured over 20 s becomes 0.6.
            player.push_back(c.player * 30 / seconds);
            server.push_back(c.server * 30 / seconds);
            // Each run's sum is kept on its own, so the total's median need not equal the sum of
            // the other two medians.
            total.push_back((c.player + c.server) * 30 / seconds);
        }
        std::printf("%-24s %8.3f %8.3f %8.3f\n", p.name, median(player), median(server),
                    median(total));
        std::fflush(stdout);
    }

    std::printf("\nDelay from the call to the change heard on the monitor, ms (median of %d; "
                "positive: heard after the call)\n",
                runs);
    // A listener for the whole measurement keeps the null sink close to real time, as a
    // hardware sink is.
    const pid_t keeper = spawn([] {
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execlp("parec", "parec", "-d", "out.monitor", "--raw", "--latency-msec=5", nullptr);
    });
    // Lets the keeper connect before the first response run records.
    std::this_thread::sleep_for(500ms);
    for (const char* what : {"pause", "seek", "volume"}) {
        std::vector<double> delays;
        for (int r = 0; r < runs; ++r)
            delays.push_back(responseMs(what));
        std::printf("%-8s %6.1f  (", what, median(delays));
        for (double d : delays)
            std::printf(" %.1f", d);
        std::printf(" )\n");
    }
    kill(keeper, SIGINT);
    waitpid(keeper, nullptr, 0);
    // The server is stopped only after the keeper's parec has gone, so that client is not cut off
    // mid-stream.
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
    fs::remove_all(dir);
    return 0;
}
