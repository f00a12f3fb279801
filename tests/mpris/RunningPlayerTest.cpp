// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's side of one player per session: the URI it hands over, and what it finds on
// the bus.
#include "RunningPlayer.h"
#include "MprisBus.h"

#include <QFile>
#include <QUrl>
#include <future>
#include <string>
#include <sys/stat.h>

namespace {

TEST(RunningPlayer, FileUriEncodesEveryByteAToolkitWouldDecode) {
    struct Case {
        std::string path;
        const char* uri;
    };
    for (const Case& c : {Case{"/music/a.mp3", "file:///music/a.mp3"},
                          Case{"/a b/c d.mp3", "file:///a%20b/c%20d.mp3"},
                          Case{"/100%#?;=&+.mp3", "file:///100%25%23%3F%3B%3D%26%2B.mp3"},
                          Case{"/Grüße.mp3", "file:///Gr%C3%BC%C3%9Fe.mp3"},
                          Case{"/\"quoted\" -x.mp3", "file:///%22quoted%22%20-x.mp3"},
                          Case{"/tab\there\\back", "file:///tab%09here%5Cback"},
                          Case{"/Az09-._~", "file:///Az09-._~"}}) {
        EXPECT_EQ(fileUri(c.path), c.uri) << c.path;
        // The player reads back the very path.
        EXPECT_EQ(QUrl(QString::fromLatin1(c.uri), QUrl::StrictMode).toLocalFile().toStdString(),
                  c.path);
    }
}

// The file is tried only when there is a player to hand it to: a first start loads nothing
// for it.
TEST(RunningPlayer, WithNoPlayerOnTheBusTheStartPlaysItself) {
    bool checked = false;
    const HandOver handOver = handOverToRunningPlayer("/music/a.mp3", [&] {
        checked = true;
        return std::string("not a sound file");
    });
    EXPECT_EQ(handOver.outcome, HandOver::Outcome::NoRunningPlayer) << handOver.error;
    EXPECT_FALSE(checked);
}

// The launcher blocks on its calls; the player answers from this thread's event loop.
HandOver handOverWhileServing(const std::string& commandLine, const std::string& cannotOpen = {}) {
    std::future<HandOver> done = std::async(std::launch::async, [commandLine, cannotOpen] {
        return handOverToRunningPlayer(commandLine, [cannotOpen] { return cannotOpen; });
    });
    [[maybe_unused]] const bool finished = QTest::qWaitFor(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    return done.get();
}

TEST(RunningPlayer, ARunningPlayerTakesTheFileAndComesUp) {
    MprisFixture f;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("new song ü.wav"));
    QFile(path).open(QIODevice::WriteOnly);
    const HandOver handOver = handOverWhileServing(path.toStdString());
    EXPECT_EQ(handOver.outcome, HandOver::Outcome::HandedOver) << handOver.error;
    f.sync();
    EXPECT_EQ(f.fake.trace({"open", "play"}), "open(" + path.toStdString() + ") play");
    EXPECT_TRUE(f.w->isVisible());
    EXPECT_EQ(f.w->folder(), QFile::encodeName(folder.path()));
}

// Neither when the launcher finds the file unusable nor when the player does: the running
// player is left alone, its window where it was, and the start learns why.
TEST(RunningPlayer, AFileThatCannotBeOpenedLeavesTheRunningPlayerAlone) {
    const struct {
        const char* name;
        std::string cannotOpen;
        std::string error;
    } table[] = {
        {"found by the launcher", "not a sound file: a JPEG image",
         "cannot open /nowhere/gone.mp3: not a sound file: a JPEG image"},
        {"found by the player", "", "cannot open /nowhere/gone.mp3: No such file or directory"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        MprisFixture f;
        f.openTrack(QStringLiteral("/music/a.mp3"));
        const HandOver handOver = handOverWhileServing("/nowhere/gone.mp3", row.cannotOpen);
        EXPECT_EQ(handOver.outcome, HandOver::Outcome::CannotOpen);
        EXPECT_EQ(handOver.error, row.error);
        f.sync();
        EXPECT_EQ(f.fake.trace(), "");
        EXPECT_FALSE(f.w->isVisible());
    }
}

TEST(RunningPlayer, CannotOpenReasonSaysWhyAsTheSystemDoes) {
    QTemporaryDir folder;
    const std::string dir = QFile::encodeName(folder.path()).toStdString();
    QFile(folder.filePath("a.mp3")).open(QIODevice::WriteOnly);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } table[] = {{dir + "/a.mp3", ""},
                 {dir + "/gone.mp3", "No such file or directory"},
                 {dir, "Is a directory"},
                 {dir + "/fifo", "not a regular file"},
                 {dir + "/a.mp3/x", "Not a directory"},
                 {"/dev/null", "not a regular file"},
                 {"", "No such file or directory"}};
    for (const auto& row : table)
        EXPECT_EQ(cannotOpenReason(row.path), row.reason) << row.path;
}

TEST(RunningPlayer, NoFileOnlyRaisesTheRunningWindow) {
    MprisFixture f;
    f.openTrack(QStringLiteral("/music/a.mp3"));
    const HandOver handOver = handOverWhileServing("");
    EXPECT_EQ(handOver.outcome, HandOver::Outcome::HandedOver) << handOver.error;
    EXPECT_EQ(f.fake.trace(), "");
    EXPECT_TRUE(f.w->isVisible());
}

TEST(RunningPlayer, ARelativePathIsNotHandedOver) {
    MprisFixture f;
    const HandOver handOver = handOverWhileServing("b.mp3");
    EXPECT_EQ(handOver.outcome, HandOver::Outcome::Failed);
    EXPECT_EQ(f.fake.trace(), "");
}

} // namespace
