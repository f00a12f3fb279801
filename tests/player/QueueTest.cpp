// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderWalk.h"
#include "NaturalOrder.h"
#include "PlayerFixture.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Paths = QList<QByteArray>;

// Empty files and folders under a fresh temporary folder; "x -> y" makes a link x to y.
struct Tree {
    // Removed with everything under it when the Tree is destroyed, so each table row gets a fresh
    // folder that no other row has touched.
    QTemporaryDir root;

    // Entries are made in the given order, and the text picks the kind: one holding " -> " becomes
    // a symbolic link, one ending in a slash becomes a folder, and any other becomes an empty
    // file.
    explicit Tree(std::initializer_list<const char*> entries) {
        for (const char* entry : entries) {
            const QString text = QString::fromUtf8(entry);
            const qsizetype arrow = text.indexOf(QStringLiteral(" -> "));
            if (arrow >= 0) {
                const QByteArray link = path(text.left(arrow).toUtf8());
                // For "b.mp3 -> a.mp3" the arrow is at 5, so the link is root/b.mp3 and the target
                // starts four characters later, past the separator. The target is passed as an
                // absolute path under the root, not one relative to the link.
                const QByteArray target = path(text.mid(arrow + 4).toUtf8());
                // A failed link is reported with the entry's text, but it does not stop the
                // remaining entries from being made.
                EXPECT_EQ(::symlink(target.constData(), link.constData()), 0) << entry;
            } else if (text.endsWith(u'/')) {
                QDir().mkpath(QString::fromUtf8(path(text.toUtf8())));
            } else {
                const QByteArray file = path(text.toUtf8());
                // QFile makes no folders, so the parent path is made first. Opening for writing
                // then creates the file empty.
                QDir().mkpath(QFileInfo(QString::fromUtf8(file)).absolutePath());
                QFile(QString::fromUtf8(file)).open(QIODevice::WriteOnly);
            }
        }
    }
    // Paths are bytes because the walk takes and returns bytes; encodeName gives the root in the
    // local file-name encoding. With no argument the result is the root itself, with no trailing
    // slash.
    QByteArray path(const QByteArray& relative = {}) const {
        return QFile::encodeName(root.path()) + (relative.isEmpty() ? "" : "/" + relative);
    }
    // The tracks as names below the root, for reading a failure.
    std::string relative(const Paths& paths) const {
        // Each path below the root loses the root and one slash, and the paths are joined with " |
        // ". So a failure shows "Album/Disc 1/2.ogg" rather than the whole temporary path. A path
        // outside the root is shown whole.
        std::string out;
        for (const QByteArray& p : paths)
            out += (out.empty() ? "" : " | ") +
                   (p.startsWith(path() + '/') ? p.mid(path().size() + 1) : p).toStdString();
        return out;
    }
};

// In the table, "1" precedes "a" and "Track01" precedes "track2", so digits sort before letters
// and case is ignored. The 20-digit run precedes the 21-digit run, so runs longer than 64 bits
// must still compare by value.
TEST(NaturalOrder, NumbersCompareAsNumbersAndLettersWithoutCase) {
    struct Case {
        const char* before;
        const char* after;
    } table[] = {
        {"2", "10"},
        {"track 2.mp3", "track 10.mp3"},
        {"Disc 1", "Disc 2"},
        {"Disc 9", "Disc 10"},
        {"01 Intro.flac", "2 Song.flac"},
        {"a.mp3", "B.mp3"},
        {"abc", "abcd"},
        {"x99999999999999999999", "x100000000000000000000"},
        {"1", "a"},
        {"Track01", "track2"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::string(c.before) + " < " + c.after);
        // Each pair is checked both ways, so the comparison must order the pair and also give the
        // opposite sign when swapped.
        EXPECT_LT(naturalCompare(c.before, c.after), 0);
        EXPECT_GT(naturalCompare(c.after, c.before), 0);
    }
    // Equal as numbers and letters, yet a total order: the bytes decide, the same both ways.
    EXPECT_NE(naturalCompare("01", "1"), 0);
    EXPECT_EQ(naturalCompare("01", "1"), -naturalCompare("1", "01"));
    EXPECT_EQ(naturalCompare("same", "same"), 0);
}

// The rows show that folders give only audio kinds (txt and jpg are dropped, upper-case FLAC is
// kept) and are entered below in natural order. A file reached twice by name or by link comes
// once, and a name given outright is kept even when its kind is unknown or it is missing.
TEST(FolderWalk, TracksInNaturalOrderEachOnce) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> tree;
        // This is a function because the paths hang on the temporary root, which exists only once
        // the Tree is made.
        std::function<Paths(const Tree&)> names;
        std::string tracks;
    };
    const Case table[] = {
        {"numbers and kinds",
         {"10 b.mp3", "2 a.mp3", "1.FLAC", "notes.txt", "cover.jpg", "3.opus"},
         [](const Tree& t) { return Paths{t.path()}; },
         "1.FLAC | 2 a.mp3 | 3.opus | 10 b.mp3"},
        {"discs below",
         {"Album/Disc 10/1.mp3", "Album/Disc 2/1.mp3", "Album/Disc 1/2.ogg", "Album/Disc 1/10.ogg"},
         [](const Tree& t) { return Paths{t.path("Album")}; },
         "Album/Disc 1/2.ogg | Album/Disc 1/10.ogg | Album/Disc 2/1.mp3 | Album/Disc 10/1.mp3"},
        {"a link to a file in the same folder comes once",
         {"a.mp3", "b.mp3 -> a.mp3"},
         [](const Tree& t) { return Paths{t.path()}; },
         "a.mp3"},
        {"a link back up the tree is not followed",
         {"x/1.mp3", "x/up -> x"},
         [](const Tree& t) { return Paths{t.path("x")}; },
         "x/1.mp3"},
        {"names given twice, and a folder holding one of them",
         {"d/1.mp3", "d/2.mp3"},
         [](const Tree& t) {
             // d/2.mp3 is named twice and found again inside d, yet it appears once, where it was
             // first named; d then adds only 1.mp3.
             return Paths{t.path("d/2.mp3"), t.path("d/2.mp3"), t.path("d")};
         },
         "d/2.mp3 | d/1.mp3"},
        {"a file named outright plays whatever its name",
         {"song.xyz"},
         [](const Tree& t) { return Paths{t.path("song.xyz")}; },
         "song.xyz"},
        {"a name that names nothing is kept, to fail in its turn",
         {"a.mp3"},
         [](const Tree& t) {
             return Paths{t.path("gone.mp3"), t.path("a.mp3")};
         },
         "gone.mp3 | a.mp3"},
        {"an empty folder", {"empty/"}, [](const Tree& t) { return Paths{t.path("empty")}; }, ""},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const Tree tree(c.tree);
        // A fresh Tree is built for each row and goes away when the iteration ends.
        EXPECT_EQ(tree.relative(FolderWalk::tracksOf(c.names(tree))), c.tracks);
    }
}

TEST(FolderWalk, NamesThatAreNotUtf8AreKeptAsBytes) {
    Tree tree({});
    // The name is put together from raw bytes and made with fopen. A QString path would pass
    // through decoding, and the walk must return exactly these bytes.
    const QByteArray file = tree.path() + "/caf\xe9.mp3";
    std::FILE* made = std::fopen(file.constData(), "w");
    ASSERT_TRUE(made);
    std::fclose(made);
    EXPECT_EQ(FolderWalk::tracksOf({tree.path()}), Paths{file});
}

// The player over a queue of /q/1.mp3 ... /q/N.mp3, the first playing.
struct QueueFixture : PlayerFixture {
    // Opening the list plays its first entry, and openLength gives every track 300 s. The trace is
    // cleared afterwards, so each test sees only its own calls.
    explicit QueueFixture(int tracks = 4) {
        Paths names;
        for (int i = 1; i <= tracks; ++i)
            names.append("/q/" + QByteArray::number(i) + ".mp3");
        fake.openLength = 300;
        player.openFiles(names);
        fake.clear();
    }
    // The track ends; the poll sees it.
    void end() {
        fake.state = 0;
        player.poll();
    }
};

TEST(Queue, OpeningSeveralPlaysTheFirstThatOpens) {
    struct Case {
        const char* name;
        std::initializer_list<int32_t> opens; // each open's result in turn
        std::string calls;
        QString title;
        bool open;
    } table[] = {
        {"the first opens", {1}, "open(/q/1.mp3) play", "1.mp3", true},
        {"unopenable ones skipped",
         {0, 0, 1},
         "open(/q/1.mp3) open(/q/2.mp3) open(/q/3.mp3) play",
         "3.mp3",
         true},
        {"none opens: the failure text, as for one file",
         {0, 0, 0},
         "open(/q/1.mp3) open(/q/2.mp3) open(/q/3.mp3)",
         "(Sorry, I can't play.)",
         false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        PlayerFixture p;
        // Each open takes the next scripted result. With {0, 0, 1} the first two opens fail and
        // 3.mp3 plays; when all three fail, nothing plays and polling stays off.
        p.fake.script("open", c.opens);
        p.player.openFiles({"/q/1.mp3", "/q/2.mp3", "/q/3.mp3"});
        EXPECT_EQ(p.changes(), c.calls);
        EXPECT_EQ(p.player.title(), c.title);
        EXPECT_EQ(p.player.trackOpen(), c.open);
        // In every row the failure text is shown exactly when no track opened.
        EXPECT_EQ(p.player.titleShowsFailure(), !c.open);
        EXPECT_EQ(p.player.polling(), c.open);
    }
}

TEST(Queue, OneFileOpensExactlyAsBefore) {
    PlayerFixture p;
    p.open(QStringLiteral("/music/a.mp3"));
    p.player.openFiles({"/music/b.mp3"});
    // Opening a single file over an open track closes that track first, then opens and plays. The
    // queue is left with the one entry, so there is no next.
    EXPECT_EQ(p.changes(), "close open(/music/b.mp3) play");
    EXPECT_EQ(p.player.queue().size(), 1);
    EXPECT_FALSE(p.player.canGoNext());
    // Its end ends playback; nothing is opened again.
    p.fake.clear();
    p.fake.state = 0;
    p.player.poll();
    EXPECT_EQ(p.changes(), "");
    EXPECT_FALSE(p.player.polling());
    EXPECT_FALSE(p.player.seekEnabled());
    // After its end the track stays open; only polling and the seek bar stop.
    EXPECT_TRUE(p.player.trackOpen());
}

TEST(Queue, TrackEndsAgainstRepeatAndTheQueuesLoop) {
    struct Case {
        const char* name;
        int tracks;
        int playing; // the row playing when the track ends
        bool repeat;
        bool loopQueue;
        std::string calls; // at the end
        bool polling;
        QString title;
    } table[] = {
        {"the next follows", 4, 0, false, false, "close open(/q/2.mp3) play", true, "2.mp3"},
        {"the end of the queue ends playback", 4, 3, false, false, "", false, "4.mp3"},
        {"the queue's loop goes back to its first", 4, 3, false, true, "close open(/q/1.mp3) play",
         true, "1.mp3"},
        {"repeat plays the track again", 4, 1, true, false, "play", true, "2.mp3"},
        {"repeat wins over the queue's loop", 4, 1, true, true, "play", true, "2.mp3"},
        {"a lone track looping with the queue plays again", 1, 0, false, true, "play", true,
         "1.mp3"},
    };
    // The rows give the precedence. Repeat wins and issues a bare play of the same track;
    // otherwise the next row opens; otherwise the loop goes back to row 0; otherwise playback ends
    // and the last title stays shown.
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        QueueFixture q(c.tracks);
        // A library that does not loop by itself: the poll plays the track again.
        q.fake.result("setPlaybackOptions", 0);
        if (c.repeat)
            q.player.toggleRepeat();
        q.player.setLoopsQueue(c.loopQueue);
        // The chosen row is opened before the trace is cleared, so changes() shows only what the
        // track's end causes.
        q.player.playEntry(c.playing);
        q.fake.clear();
        q.end();
        EXPECT_EQ(q.changes(), c.calls);
        EXPECT_EQ(q.player.polling(), c.polling);
        EXPECT_EQ(q.player.seekEnabled(), c.polling);
        EXPECT_EQ(q.player.title(), c.title);
    }
}

TEST(Queue, AnUnopenableNextIsSkippedWhenItsTurnComes) {
    QueueFixture q(4);
    // The end of 1.mp3 closes it. The open of 2.mp3 gets 0 and fails, 3.mp3 gets 1 and plays, and
    // row 1 is marked failed while row 2 becomes current.
    q.fake.script("open", {0, 1});
    q.end();
    EXPECT_EQ(q.changes(), "close open(/q/2.mp3) open(/q/3.mp3) play");
    EXPECT_EQ(q.player.title(), "3.mp3");
    EXPECT_FALSE(q.player.titleShowsFailure());
    EXPECT_EQ(q.player.queue().currentRow(), 2);
    EXPECT_TRUE(q.player.queue().at(1).failed);

    // None of the rest opens: playback ends, without the failure text.
    q.fake.clear();
    // Every later open fails. Only 4.mp3 follows 3.mp3, so exactly one open is tried before
    // playback ends.
    q.fake.result("open", 0);
    q.end();
    EXPECT_EQ(q.changes(), "close open(/q/4.mp3)");
    EXPECT_FALSE(q.player.titleShowsFailure());
    EXPECT_FALSE(q.player.polling());
}

// The rows show the rule. Previous goes to the track before up to and including 3 s in; from 4 s
// it seeks to 0. At the first row it seeks to 0 unless the queue loops, in which case it goes to
// the last row.
TEST(Queue, NextAndPreviousWithTheThreeSecondRule) {
    struct Case {
        const char* name;
        int playing;
        int32_t secondsIn;
        bool loopQueue;
        std::function<void(Player&)> command;
        std::string calls;
        int row; // current afterwards
    } table[] = {
        {"next", 1, 50, false, &Player::next, "close open(/q/3.mp3) play", 2},
        {"next at the last does nothing", 3, 50, false, &Player::next, "", 3},
        {"next at the last with the loop", 3, 50, true, &Player::next, "close open(/q/1.mp3) play",
         0},
        {"previous early goes to the track before", 2, 2, false, &Player::previous,
         "close open(/q/2.mp3) play", 1},
        {"previous at exactly 3 s still goes before", 2, 3, false, &Player::previous,
         "close open(/q/2.mp3) play", 1},
        {"previous later goes to the track's start", 2, 4, false, &Player::previous, "seek(0)", 2},
        {"previous at the first goes to its start", 0, 1, false, &Player::previous, "seek(0)", 0},
        {"previous at the first with the loop goes to the last", 0, 1, true, &Player::previous,
         "close open(/q/4.mp3) play", 3},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        QueueFixture q(4);
        q.player.setLoopsQueue(c.loopQueue);
        q.player.playEntry(c.playing);
        q.tick(c.secondsIn);
        q.fake.clear();
        c.command(q.player);
        EXPECT_EQ(q.changes(), c.calls);
        EXPECT_EQ(q.player.queue().currentRow(), c.row);
    }
}

TEST(Queue, CanGoNextAndPreviousSayWhatTheCallsWouldDo) {
    QueueFixture q(3);
    // Toggling the queue's loop and moving entries must each emit navigationChanged, since either
    // can change what next would do.
    QSignalSpy changed(&q.player, &Player::navigationChanged);
    EXPECT_TRUE(q.player.canGoNext());
    // Stopped at the first row, there is neither a track before it nor a running track to restart.
    EXPECT_TRUE(q.player.canGoPrevious()); // to the start of the track that plays
    q.player.stop();
    EXPECT_FALSE(q.player.canGoPrevious()); // stopped at the first: nothing to go to
    q.player.playEntry(2);
    EXPECT_FALSE(q.player.canGoNext());
    changed.clear();
    q.player.setLoopsQueue(true);
    EXPECT_TRUE(q.player.canGoNext());
    EXPECT_FALSE(changed.isEmpty());
    q.player.setLoopsQueue(false);
    changed.clear();
    // The playing row 2 moves to the front, so the former rows 0 and 1 now follow it and next
    // opens 1.mp3.
    q.player.moveEntry(2, 0); // the playing one first: the others follow it
    EXPECT_TRUE(q.player.canGoNext());
    EXPECT_FALSE(changed.isEmpty());
    // Next does exactly what it said.
    q.fake.clear();
    q.player.next();
    EXPECT_EQ(q.changes(), "close open(/q/1.mp3) play");
}

TEST(Queue, EditsWhilePlayingKeepTheOrderAroundTheCurrentTrack) {
    QueueFixture q(4);
    q.player.playEntry(1); // 2.mp3 plays
    QSignalSpy upcoming(&q.player, &Player::upcomingChanged);
    EXPECT_EQ(q.player.upcomingPath(), "/q/3.mp3");
    // Row 2 holds 3.mp3, the one after the playing 2.mp3. Removing it makes 4.mp3 upcoming and
    // signals once, carrying that path.
    q.player.removeEntry(2);
    EXPECT_EQ(q.player.upcomingPath(), "/q/4.mp3");
    ASSERT_EQ(upcoming.count(), 1);
    EXPECT_EQ(upcoming.at(0).at(0).toByteArray(), "/q/4.mp3");
    q.player.moveEntry(0, 1); // 1.mp3 now follows 2.mp3
    EXPECT_EQ(q.player.upcomingPath(), "/q/1.mp3");
    // The playing entry removed: it plays on, and what followed it still follows.
    q.player.removeEntry(q.player.queue().currentRow());
    EXPECT_TRUE(q.player.polling());
    // The playing entry no longer has a row, yet the track's end still opens 1.mp3, which had been
    // moved behind it.
    EXPECT_EQ(q.player.queue().currentRow(), -1);
    q.fake.clear();
    q.end();
    EXPECT_EQ(q.changes(), "close open(/q/1.mp3) play");
}

// Files and folders dropped on the queue are added where dropped, a folder as its tracks.
TEST(Queue, FilesDroppedOnTheQueueAreAddedWhereDropped) {
    // The names 2 and 10 are chosen so natural order, not byte order, decides that 2.mp3 comes
    // first.
    Tree tree({"new/2.mp3", "new/10.mp3"});
    QueueFixture q(2);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QFile::decodeName(tree.path("new")))});
    // Dropped at row 1 of a two-row queue, the folder's tracks land between 1.mp3 and 2.mp3 in
    // walk order.
    EXPECT_TRUE(q.player.queue().dropMimeData(&files, Qt::CopyAction, 1, 0, {}));
    EXPECT_EQ(tree.relative(FolderWalk::tracksOf({tree.path("new")})), "new/2.mp3 | new/10.mp3");
    ASSERT_EQ(q.player.queue().size(), 4);
    EXPECT_EQ(q.player.queue().at(1).path, tree.path("new/2.mp3"));
    EXPECT_EQ(q.player.queue().at(2).path, tree.path("new/10.mp3"));
    EXPECT_EQ(q.changes(), ""); // what plays plays on
}

TEST(Queue, EnqueueAddsAndPlaysOnlyWhenNothingIsOpen) {
    PlayerFixture p;
    // Nothing is open, so the first enqueue opens and plays row 0. The second only appends, and
    // row 0 stays current.
    p.player.enqueueFiles({"/q/1.mp3", "/q/2.mp3"});
    EXPECT_EQ(p.changes(), "open(/q/1.mp3) play");
    p.fake.clear();
    p.player.enqueueFiles({"/q/3.mp3"});
    EXPECT_EQ(p.changes(), "");
    EXPECT_EQ(p.player.queue().size(), 3);
    EXPECT_EQ(p.player.queue().currentRow(), 0);
}

TEST(Queue, EachEntryKeepsItsIdAndWhatIsKnownOfIt) {
    QueueFixture q(3);
    // Ids belong to entries, not rows. The title and length of an entry are filled in when it is
    // opened.
    const quint64 first = q.player.queue().at(0).id;
    EXPECT_EQ(q.player.queue().currentId(), first);
    q.fake.openTitle = "Second";
    q.fake.openLength = 125;
    q.player.next();
    EXPECT_NE(q.player.queue().currentId(), first);
    EXPECT_EQ(q.player.queue().at(1).title, "Second");
    EXPECT_EQ(q.player.queue().at(1).lengthSeconds, 125);
    // 300 s of the first are gone; of the second 125 - 25 are left, the third is not known.
    q.tick(25);
    EXPECT_EQ(q.player.queue().secondsLeft(25), 100);
    // The first previous seeks to the start of the same entry. The second, now near the start,
    // goes back to the first entry, whose id is unchanged.
    q.player.previous(); // more than 3 s in: to the start, the same entry
    q.player.previous();
    EXPECT_EQ(q.player.queue().currentId(), first);
}

} // namespace

namespace {

// The pane's drags of its own rows reorder them.
TEST(TrackQueue, DraggedRowsAreReordered) {
    // The queue model is used here with no player at all, so its own drag handling does the
    // reordering.
    TrackQueue queue;
    queue.replace({"/q/a.mp3", "/q/b.mp3", "/q/c.mp3", "/q/d.mp3"});
    const auto order = [&] {
        std::string out;
        for (int row = 0; row < queue.size(); ++row)
            out += (out.empty() ? "" : " ") +
                   QFileInfo(QFile::decodeName(queue.at(row).path)).fileName().toStdString();
        return out;
    };
    struct Move {
        QList<int> dragged;
        int onto; // the row dropped before; -1 at the end
        std::string order;
    } moves[] = {
        {{0}, 2, "b.mp3 a.mp3 c.mp3 d.mp3"},
        {{3}, 0, "d.mp3 b.mp3 a.mp3 c.mp3"},
        {{1, 2}, -1, "d.mp3 c.mp3 b.mp3 a.mp3"},
        {{2}, 2, "d.mp3 c.mp3 b.mp3 a.mp3"}, // onto itself: nothing
    };
    // Each move acts on the order left by the one before. Dragging a before c gives "b a c d", so
    // the drop row counts rows as they stood before the dragged row was taken out, and several
    // dragged rows keep their relative order.
    for (const Move& m : moves) {
        QModelIndexList dragged;
        for (int row : m.dragged)
            dragged.append(queue.index(row, 0));
        // The model allocates the drag payload and the caller owns it, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(queue.mimeData(dragged));
        EXPECT_TRUE(queue.dropMimeData(data.get(), Qt::MoveAction, m.onto, 0, {}));
        EXPECT_EQ(order(), m.order);
    }
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/a.mp3"))});
    // Only local files can be dropped, so a remote URL is refused before any drop is tried.
    EXPECT_FALSE(queue.canDropMimeData(&web, Qt::CopyAction, -1, 0, {}));
}

} // namespace
