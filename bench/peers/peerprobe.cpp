// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One measured run of one player: start to first top-level window mapped, start to first
// sound at a PulseAudio monitor, CPU seconds and peak resident memory while it plays, and
// optionally the latency of a seek command (first sound after it, on a file that is silent
// before the seek target).
//
//   peerprobe [--monitor SRC] [--play S] [--no-window] [--after-window CMD]
//             [--seek-after S --seek CMD] [--cpu-from S] [--pa-pid N] [--timeout S] -- cmd...
//
// Prints one line: window_ms sound_ms cpu_s pa_cpu_s rss_mb seek_ms ("-" when not measured).
// Shell commands get WID (mapped window, decimal) and PID in their environment.

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Options {
    std::string monitor = "null.monitor";
    double playSeconds = 0;
    bool wantWindow = true;
    std::string afterWindow;
    double seekAfter = 0;
    std::string seekCommand;
    double cpuFrom = -1; // seconds after start; -1: from a second after the first sound
    pid_t paPid = 0;
    double timeout = 20;
    std::vector<std::string> command;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    int i = 1;
    auto value = [&](const char* name) -> const char* {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "peerprobe: %s needs a value\n", name);
            return nullptr;
        }
        return argv[++i];
    };
    for (; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = nullptr;
        if (a == "--") {
            ++i;
            break;
        } else if (a == "--no-window") {
            o.wantWindow = false;
            continue;
        }
        if (!(v = value(a.c_str())))
            return std::nullopt;
        if (a == "--monitor")
            o.monitor = v;
        else if (a == "--play")
            o.playSeconds = std::atof(v);
        else if (a == "--after-window")
            o.afterWindow = v;
        else if (a == "--seek-after")
            o.seekAfter = std::atof(v);
        else if (a == "--seek")
            o.seekCommand = v;
        else if (a == "--cpu-from")
            o.cpuFrom = std::atof(v);
        else if (a == "--pa-pid")
            o.paPid = std::atoi(v);
        else if (a == "--timeout")
            o.timeout = std::atof(v);
        else {
            std::fprintf(stderr, "peerprobe: unknown option %s\n", a.c_str());
            return std::nullopt;
        }
    }
    for (; i < argc; ++i)
        o.command.emplace_back(argv[i]);
    if (o.command.empty()) {
        std::fprintf(stderr, "peerprobe: no command\n");
        return std::nullopt;
    }
    return o;
}

// Fields 14 and 15 of /proc/PID/stat, in seconds; the process group is summed so players
// that fork helpers pay for them.
struct ProcStat {
    pid_t pgrp = 0;
    double cpu = 0;
};

std::optional<ProcStat> readStat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // The command name may hold spaces; fields start after its closing parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> f;
    for (std::string s; rest >> s;)
        f.push_back(s);
    if (f.size() < 13)
        return std::nullopt;
    const double tick = double(sysconf(_SC_CLK_TCK));
    return ProcStat{pid_t(std::atol(f[2].c_str())),
                    (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / tick};
}

std::vector<pid_t> groupMembers(pid_t pgrp) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        const pid_t p = std::atoi(e->d_name);
        if (p <= 0)
            continue;
        if (auto s = readStat(p); s && s->pgrp == pgrp)
            out.push_back(p);
    }
    closedir(d);
    return out;
}

double groupCpu(pid_t pgrp) {
    double sum = 0;
    for (pid_t p : groupMembers(pgrp))
        if (auto s = readStat(p))
            sum += s->cpu;
    return sum;
}

double groupPeakRssMb(pid_t pgrp) {
    double kb = 0;
    for (pid_t p : groupMembers(pgrp)) {
        std::ifstream in("/proc/" + std::to_string(p) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                kb += std::atof(line.c_str() + 6);
    }
    return kb / 1024.0;
}

pid_t spawn(const std::vector<std::string>& args, int stdoutFd, bool ownGroup) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (ownGroup)
        setpgid(0, 0);
    if (stdoutFd >= 0) {
        dup2(stdoutFd, STDOUT_FILENO);
        close(stdoutFd);
    }
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
        if (stdoutFd < 0)
            dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void endGroup(pid_t pgrp) {
    kill(-pgrp, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pgrp, nullptr, WNOHANG) == pgrp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pgrp, SIGKILL);
    waitpid(pgrp, nullptr, 0);
}

// Runs cmd in the background after delayMs, so the measuring loop never waits for it.
pid_t runShell(const std::string& cmd, unsigned long wid, pid_t pid, int delayMs = 0) {
    const pid_t child = fork();
    if (child != 0)
        return child;
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    setenv("WID", std::to_string(wid).c_str(), 1);
    setenv("PID", std::to_string(pid).c_str(), 1);
    execl("/bin/sh", "sh", "-c", ("(" + cmd + ") >/dev/null 2>&1").c_str(), nullptr);
    _exit(127);
}

// Reads what the monitor has and says whether any of it was audible.
bool drainAudible(int fd, bool& open) {
    int16_t buf[4096];
    bool audible = false;
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return audible;
        if (n <= 0) {
            open = false;
            return audible;
        }
        for (ssize_t i = 0; i < n / 2; ++i)
            if (std::abs(int(buf[i])) > 64)
                audible = true;
    }
}

std::string fmt(std::optional<double> v, int decimals) {
    if (!v)
        return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%.*f", decimals, *v);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const auto opt = parse(argc, argv);
    if (!opt)
        return 2;
    std::signal(SIGPIPE, SIG_IGN);

    Display* dpy = nullptr;
    if (opt->wantWindow) {
        dpy = XOpenDisplay(nullptr);
        if (!dpy) {
            std::fprintf(stderr, "peerprobe: no X display\n");
            return 1;
        }
        XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
        XSync(dpy, False);
    }

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return 1;
    const pid_t recorder = spawn({"parec", "--raw", "--format=s16le", "--channels=2",
                                  "--rate=44100", "--latency-msec=5", "-d", opt->monitor},
                                 pipeFds[1], true);
    close(pipeFds[1]);
    const int audioFd = pipeFds[0];
    fcntl(audioFd, F_SETFL, O_NONBLOCK);
    // Let the recorder connect, and drop whatever the sink held before the player existed.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    bool audioOpen = true;
    drainAudible(audioFd, audioOpen);

    const auto start = Clock::now();
    const pid_t player = spawn(opt->command, -1, true);

    std::optional<double> windowMs, soundMs, seekMs, cpu, paCpu;
    unsigned long wid = 0;
    bool afterWindowDone = opt->afterWindow.empty();
    const bool seeking = !opt->seekCommand.empty();
    std::optional<Clock::time_point> seekSent;
    std::optional<double> cpuStart, paCpuStart;
    std::optional<Clock::time_point> cpuWindowStart;
    double peakRss = 0;
    std::vector<pid_t> helpers;
    auto lastRssLook = start;
    bool exited = false;

    auto startCpuWindow = [&] {
        cpuWindowStart = Clock::now();
        cpuStart = groupCpu(player);
        if (opt->paPid > 0)
            if (auto s = readStat(opt->paPid))
                paCpuStart = s->cpu;
    };

    for (;;) {
        const double now = msSince(start);
        // A fixed CPU start means no sound is expected (a null output).
        const bool soundPhaseDone =
            seeking ? seekMs.has_value() : (soundMs.has_value() || opt->cpuFrom >= 0);
        const bool windowDone = !opt->wantWindow || windowMs.has_value();
        const bool cpuDone =
            opt->playSeconds <= 0 ||
            (cpuWindowStart && msSince(*cpuWindowStart) >= opt->playSeconds * 1000);
        if (exited || (soundPhaseDone && windowDone && cpuDone))
            break;
        const bool waitingForever = !soundPhaseDone || !windowDone || !cpuWindowStart;
        if (waitingForever && now > opt->timeout * 1000)
            break;

        pollfd fds[2] = {{audioFd, POLLIN, 0}, {dpy ? ConnectionNumber(dpy) : -1, POLLIN, 0}};
        poll(fds, 2, 5);

        if (audioOpen && drainAudible(audioFd, audioOpen)) {
            if (!seeking && !soundMs)
                soundMs = msSince(start);
            if (seekSent && !seekMs)
                seekMs = msSince(*seekSent);
        }
        while (dpy && XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && !ev.xmap.override_redirect && !windowMs &&
                ev.xmap.event == DefaultRootWindow(dpy)) {
                windowMs = msSince(start);
                wid = ev.xmap.window;
            }
        }
        if (!afterWindowDone && windowMs) {
            helpers.push_back(runShell(opt->afterWindow, wid, player, 300));
            afterWindowDone = true;
        }
        if (seeking && !seekSent && msSince(start) >= opt->seekAfter * 1000 &&
            (windowMs || !opt->wantWindow)) {
            seekSent = Clock::now();
            helpers.push_back(runShell(opt->seekCommand, wid, player));
        }
        if (!cpuWindowStart && opt->playSeconds > 0) {
            // Steady playback only: start-up (a window may come after the first sound) and an
            // action after the window have surely finished a second later.
            const bool settled = opt->afterWindow.empty() || (windowMs && now > *windowMs + 1000);
            const bool fromSound = opt->cpuFrom < 0 && soundMs && now > *soundMs + 1000 && settled;
            const bool fromClock = opt->cpuFrom >= 0 && now >= opt->cpuFrom * 1000;
            if (fromSound || fromClock)
                startCpuWindow();
        }
        // VmHWM is a high-water mark: an occasional look is enough, and scanning /proc
        // often would cost the machine what we are measuring.
        if (Clock::now() - lastRssLook > std::chrono::seconds(1)) {
            peakRss = std::max(peakRss, groupPeakRssMb(player));
            lastRssLook = Clock::now();
        }
        if (waitpid(player, nullptr, WNOHANG) == player)
            exited = true;
    }

    if (cpuWindowStart && cpuStart && !exited &&
        msSince(*cpuWindowStart) >= opt->playSeconds * 1000 * 0.99) {
        const double seconds = msSince(*cpuWindowStart) / 1000.0;
        // Scaled to exactly the asked span so runs compare.
        cpu = (groupCpu(player) - *cpuStart) * opt->playSeconds / seconds;
        if (paCpuStart)
            if (auto s = readStat(opt->paPid))
                paCpu = (s->cpu - *paCpuStart) * opt->playSeconds / seconds;
    }
    if (!exited) {
        peakRss = std::max(peakRss, groupPeakRssMb(player));
        endGroup(player);
    }
    endGroup(recorder);
    for (pid_t h : helpers)
        waitpid(h, nullptr, 0);
    close(audioFd);
    if (dpy)
        XCloseDisplay(dpy);

    std::printf("window_ms=%s sound_ms=%s cpu_s=%s pa_cpu_s=%s rss_mb=%s seek_ms=%s%s\n",
                fmt(windowMs, 1).c_str(), fmt(soundMs, 1).c_str(), fmt(cpu, 3).c_str(),
                fmt(paCpu, 3).c_str(), peakRss > 0 ? fmt(peakRss, 1).c_str() : "-",
                fmt(seekMs, 1).c_str(), exited ? " exited=1" : "");
    return 0;
}
