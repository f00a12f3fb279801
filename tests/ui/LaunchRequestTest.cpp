// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LaunchRequest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The whole text is one name first; only when it names nothing are the arguments several.
TEST(LaunchRequest, TheWholeTextFirstThenSeveralNames) {
    // The folder each request is resolved against: a relative argument is expected back as folder
    // + "/" + name, so "a.mp3" becomes "<folder>/a.mp3".
    QTemporaryDir start;
    const std::string folder = QFile::encodeName(start.path()).toStdString();
    // "My Song.mp3" and "-e a.mp3" exist so that two arguments joined by one blank name a real
    // file, and "album/1.mp3" makes "album" a folder.
    for (const char* file : {"a.mp3", "b.mp3", "My Song.mp3", "-e a.mp3", "album/1.mp3"}) {
        // The parent is made first so "album/1.mp3" can be created; for the other names it is the
        // temporary folder itself.
        QDir().mkpath(QFileInfo(start.filePath(QString::fromUtf8(file))).absolutePath());
        QFile(start.filePath(QString::fromUtf8(file))).open(QIODevice::WriteOnly);
    }
    // Builds the expected absolute name; at("b.mp3") is folder + "/b.mp3".
    const auto at = [&](const std::string& name) { return folder + "/" + name; };
    using Names = std::vector<std::string>;
    // commandLine holds the whole joined text when it is taken as one name and is empty otherwise;
    // names holds the separate names only when the whole text named nothing.
    const struct {
        const char* what;
        Names arguments;
        std::string commandLine;
        Names names;
        bool enqueue;
    } table[] = {
        {"nothing", {}, "", {}, false},
        {"one file", {"a.mp3"}, at("a.mp3"), {}, false},
        {"one name in two words", {"My", "Song.mp3"}, at("My Song.mp3"), {}, false},
        {"a name that names nothing fails as it always did",
         {"gone.mp3"},
         at("gone.mp3"),
         {},
         false},
        {"several files", {"a.mp3", "b.mp3"}, "", {at("a.mp3"), at("b.mp3")}, false},
        {"absolute and missing ones are names too",
         {"/x/1.mp3", "gone.mp3"},
         "",
         {"/x/1.mp3", at("gone.mp3")},
         false},
        {"a folder", {"album"}, "", {at("album")}, false},
        {"a file named like the option is a file", {"-e", "a.mp3"}, at("-e a.mp3"), {}, false},
        {"enqueue", {"-e", "b.mp3"}, "", {at("b.mp3")}, true},
        {"enqueue, spelt out",
         {"--enqueue", "a.mp3", "album"},
         "",
         {at("a.mp3"), at("album")},
         true},
        {"enqueue alone", {"--enqueue"}, "", {}, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // argv[0] is the program name. storage owns the strings and is not resized after argv is
        // built, so the pointers taken from data() stay valid.
        std::vector<std::string> storage = {"zemplay"};
        storage.insert(storage.end(), row.arguments.begin(), row.arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage)
            argv.push_back(argument.data());
        // argc counts the program name, so the "nothing" row passes 1.
        const LaunchRequest request = launchRequestOf(int(argv.size()), argv.data(), folder);
        EXPECT_EQ(request.commandLine, row.commandLine);
        EXPECT_EQ(request.names, row.names);
        EXPECT_EQ(request.enqueue, row.enqueue);
    }
}

} // namespace
