// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// A PulseAudio server of the test's own: a null sink at a fixed format, reached through a private
// socket in a temporary folder (PULSE_SERVER points there, so no user's server is touched).
class PulseServer {
  public:
    // The sink's format: streams in it reach the monitor sample for sample.
    static constexpr int rate = 8000;

    PulseServer() {
        dir_ =
            std::filesystem::path(testing::TempDir()) / ("vbmp3-pulse-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + socket()).c_str(), 1);
        unsetenv("SDL_AUDIODRIVER"); // the native client
    }

    ~PulseServer() {
        stopRecording();
        kill();
        std::filesystem::remove_all(dir_);
    }

    // Starts the server and waits until it answers; false when it cannot be reached.
    bool start() {
        std::filesystem::remove(socket());
        const std::string log = (dir_ / "pulseaudio.log").string();
        pid_ = fork();
        if (pid_ == 0) {
            if (!freopen(log.c_str(), "a", stdout) || !freopen(log.c_str(), "a", stderr))
                _exit(127);
            const std::string native =
                "module-native-protocol-unix auth-anonymous=1 socket=" + socket();
            const std::string sink = "module-null-sink sink_name=out format=s16le channels=2 "
                                     "rate=" +
                                     std::to_string(rate);
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--use-pid-file=no", "--disable-shm=yes", "--system=no", "-F", "/dev/null",
                   ("--load=" + native).c_str(), ("--load=" + sink).c_str(), nullptr);
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false; // died: not installed, or refused to run
            }
            if (std::filesystem::exists(socket()) && pactl("info").find("out") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Gone at once, as a crash would leave it.
    void kill() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string log() const { return read((dir_ / "pulseaudio.log").string()); }

    // What pactl prints for the arguments (stderr too).
    std::string pactl(const std::string& args) const {
        const std::string out = (dir_ / "pactl.out").string();
        const std::string command = "pactl " + args + " >" + out + " 2>&1";
        // A pactl that fails says why in what it printed.
        [[maybe_unused]] const int status = std::system(command.c_str());
        return read(out);
    }

    // Streams playing into the sink now.
    int streams() const {
        const std::string list = pactl("list short sink-inputs");
        int lines = 0;
        for (char c : list)
            lines += c == '\n';
        return list.find("Connection") != std::string::npos ? -1 : lines;
    }

    // Records what the sink plays, 16-bit stereo at `rate`, to a file of its own.
    void startRecording(const std::string& name) {
        stopRecording();
        recording_ = (dir_ / name).string();
        recorder_ = fork();
        if (recorder_ == 0) {
            if (!freopen(recording_.c_str(), "w", stdout))
                _exit(127);
            execlp("parec", "parec", "-d", "out.monitor", "--raw", "--format=s16le", "--channels=2",
                   ("--rate=" + std::to_string(rate)).c_str(), "--latency-msec=20", nullptr);
            _exit(127);
        }
    }

    void stopRecording() {
        if (recorder_ <= 0)
            return;
        ::kill(recorder_, SIGINT);
        waitpid(recorder_, nullptr, 0);
        recorder_ = -1;
    }

    std::vector<int16_t> recorded(const std::string& name) const {
        const std::string bytes = read((dir_ / name).string());
        std::vector<int16_t> samples(bytes.size() / 2);
        if (!samples.empty())
            std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

  private:
    std::string socket() const { return (dir_ / "native").string(); }

    static std::string read(const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    pid_t recorder_ = -1;
    std::string recording_;
};
