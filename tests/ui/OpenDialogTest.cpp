// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `inside` on the dialog once it is up, then lets `choose` return.
bool runDialog(OpenDialog& dialog, std::function<void(QFileDialog*)> inside) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            inside(shown);
            if (shown->isVisible()) {
                ADD_FAILURE() << "the dialog did not close";
                shown->reject();
            }
        }
    });
    poll.start();
    return dialog.choose(nullptr);
}

QSet<QString> listedNames(QFileDialog* dialog) {
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QSet<QString> names;
    if (!view)
        return names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    return names;
}

struct CurrentFolder {
    QString saved = QDir::currentPath();
    ~CurrentFolder() { QDir::setCurrent(saved); }
};

TEST(OpenDialog, MatchesCaseInsensitivelyStartsInTheProgramsFolderAndLeavesTheWorkingFolder) {
    CurrentFolder restore;
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const auto restoreConfig = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldConfig); });
    QTemporaryDir music;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(music.isValid() && elsewhere.isValid());
    for (const char* name : {"SONG.MP3", "b.Wav", "c.mp2", "notes.txt", "d.rmp", "e.FLAC", "f.opus",
                             "g.oga", "h.m4a", "i.aiff", "j.w64", "cover.jpg", "k.mp3.part"}) {
        QFile file(music.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    OpenDialog dialog;
    dialog.startIn(music.path());
    const QSet<QString> expected{"SONG.MP3", "b.Wav", "c.mp2", "d.rmp",  "e.FLAC",
                                 "f.opus",   "g.oga", "h.m4a", "i.aiff", "j.w64"};
    QSet<QString> listed;
    QString startedIn;
    bool accepted = runDialog(dialog, [&](QFileDialog* shown) {
        startedIn = shown->directory().absolutePath();
        // One filter; the kinds the player always opened come first.
        ASSERT_EQ(shown->nameFilters().size(), 1);
        EXPECT_TRUE(shown->nameFilters().first().startsWith(
            "All supported types (*.mp1 *.mp2 *.mp3 *.rmp *.wav *.flac "))
            << shown->nameFilters().first().toStdString();
        for (int i = 0; i < 250 && listedNames(shown) != expected; ++i)
            QTest::qWait(20);
        listed = listedNames(shown);
        // The dialog may still clear a selection while it settles on its folder.
        const auto picked = [shown] {
            return shown->selectedFiles().value(0).endsWith(QLatin1String("/SONG.MP3"));
        };
        auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        for (int i = 0; name && i < 250 && !picked(); ++i) {
            name->setText(QStringLiteral("SONG.MP3")); // as if typed
            QTest::qWait(20);
        }
        EXPECT_TRUE(picked()) << shown->selectedFiles().join(u',').toStdString();
        static_cast<QDialog*>(shown)->accept(); // QFileDialog::accept, protected there
    });
    ASSERT_TRUE(accepted);
    EXPECT_EQ(startedIn, QDir(music.path()).absolutePath());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(QFileInfo(dialog.fileName()).canonicalFilePath(),
              QFileInfo(music.filePath("SONG.MP3")).canonicalFilePath());

    EXPECT_EQ(QDir::current().canonicalPath(), QDir(elsewhere.path()).canonicalPath());

    // With a name kept, the dialog offers it in its folder, wherever it was told to start; a
    // cancel is a failure and keeps the name.
    dialog.startIn(elsewhere.path());
    const QString kept = dialog.fileName();
    QStringList offered;
    accepted = runDialog(dialog, [&](QFileDialog* shown) {
        startedIn = shown->directory().absolutePath();
        offered = shown->selectedFiles();
        shown->reject();
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(startedIn, QFileInfo(kept).absolutePath());
    EXPECT_EQ(offered, QStringList{kept});
    EXPECT_EQ(dialog.fileName(), kept);
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(elsewhere.path()).canonicalPath());

    // Accepting keeps the name; the process's working folder stays.
    accepted = runDialog(
        dialog, [](QFileDialog* shown) { static_cast<QDialog*>(shown)->done(QDialog::Accepted); });
    ASSERT_TRUE(accepted);
    EXPECT_EQ(dialog.fileName(), kept);
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(elsewhere.path()).canonicalPath());

    // Qt's dialog keeps no state of its own in the user's configuration folder.
    EXPECT_EQ(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
}

} // namespace
