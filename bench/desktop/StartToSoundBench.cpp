// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Start to first sound of the real program through SDL's disk driver (real time), as a user
// starts it from a file manager:
//   alone, no session bus     every start its own player, as before the desktop could reach it
//   alone, session bus        the launcher first asks the bus for a running player and finds none
//   the launcher's check      the check alone, in this process: connect, ask, disconnect
//   handed over               a player is running (started with no file); the second start hands
//                             over and ends: its own end, and the first sound of the running one
// Prints one line per case: median, min and max in milliseconds over the runs.
//
//   dbus-run-session -- start_to_sound_bench [runs] [file]

#include "RunningPlayer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string folder;

struct Run {
    pid_t pid = -1;
    std::string output;
};

Run launch(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& set,
           const std::string& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!set.count(name) && name != "SDL_DISKAUDIODELAY")
            env.push_back(entry);
    }
    for (const auto& [name, value] : set)
        env.push_back(name + "=" + value);
    env.push_back("SDL_DISKAUDIOFILE=" + output);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{ZEMPLAY_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::unlink(output.c_str());
    Run run;
    run.output = output;
    posix_spawn_file_actions_t quiet; // SDL's disk driver announces itself on every start
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&run.pid, ZEMPLAY_PROGRAM, &quiet, nullptr, argv.data(), envp.data()) != 0)
        run.pid = -1;
    posix_spawn_file_actions_destroy(&quiet);
    return run;
}

// Waits for the first sample that is not silence; the time from t0, or nothing.
std::optional<double> firstSound(const std::string& output, Clock::time_point t0, double limitMs) {
    off_t offset = 0;
    while (msSince(t0) < limitMs) {
        const int fd = ::open(output.c_str(), O_RDONLY);
        if (fd >= 0) {
            int16_t samples[4096];
            ssize_t n;
            while ((n = ::pread(fd, samples, sizeof samples, offset)) > 1) {
                const size_t count = size_t(n) / 2;
                offset += off_t(count * 2);
                if (std::any_of(samples, samples + count, [](int16_t s) { return s != 0; })) {
                    ::close(fd);
                    return msSince(t0);
                }
            }
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::nullopt;
}

void end(Run& run) {
    if (run.pid <= 0)
        return;
    ::kill(run.pid, SIGTERM);
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    run.pid = -1;
}

void report(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%-34s no figures\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %7.1f ms  min %7.1f  max %7.1f  (%zu runs)\n", what,
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    char pattern[] = "/tmp/start_to_sound_XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    folder = pattern;
    std::string track = argc > 2 ? argv[2] : folder + "/tone.wav";
    if (argc <= 2 &&
        std::system(
            ("sox -R -n -r 44100 -c 2 -b 16 " + track + " synth 10 sine 440 vol 0.5").c_str()) != 0)
        return 1;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "run under dbus-run-session\n");
        return 1;
    }
    const std::map<std::string, std::string> common{{"QT_QPA_PLATFORM", "offscreen"},
                                                    {"SDL_AUDIODRIVER", "disk"},
                                                    {"XDG_CONFIG_HOME", folder + "/config"}};
    auto noBus = common;
    noBus["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/dev/null/no-session-bus";

    std::vector<double> checks;
    for (int i = 0; i < runs * 10; ++i) {
        const auto t0 = Clock::now();
        if (handOverToRunningPlayer("").outcome == HandOver::Outcome::NoRunningPlayer)
            checks.push_back(msSince(t0));
    }
    report("the launcher's check, none running", checks);

    for (const auto& [what, env] : {std::pair{"alone, no session bus", noBus},
                                    std::pair{"alone, session bus, none running", common}}) {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            const auto t0 = Clock::now();
            Run run = launch({track}, env, folder + "/alone.raw");
            if (const auto heard = firstSound(run.output, t0, 10000))
                ms.push_back(*heard);
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the window is up
            end(run);
        }
        report(what, ms);
    }

    std::vector<double> ended;
    std::vector<double> heard;
    for (int i = 0; i < runs; ++i) {
        Run first = launch({}, common, folder + "/first.raw");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // on the bus by then
        const auto t0 = Clock::now();
        Run second = launch({track}, common, folder + "/second.raw");
        int status = 0;
        ::waitpid(second.pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ended.push_back(msSince(t0));
        if (const auto sound = firstSound(first.output, t0, 10000))
            heard.push_back(*sound);
        end(first);
    }
    report("handed over: second start ended", ended);
    report("handed over: running player heard", heard);
    if (std::system(("rm -rf " + folder).c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", folder.c_str());
    return 0;
}
