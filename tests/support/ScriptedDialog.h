// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ScriptedDialog: an open dialog for window tests. Each choose() pops the next answer: a file
// name (accepted, kept as fileName()), several separated by newlines (all chosen), or
// std::nullopt (cancelled). With no answers left it
// cancels. offered records the name it was offered at each use, startedIn the folder it was
// told to start in.

#include "OpenDialog.h"

#include <QString>
#include <deque>
#include <optional>
#include <vector>

class ScriptedDialog : public OpenDialog {
  public:
    std::deque<std::optional<QString>> answers;
    std::vector<QString> offered;
    std::vector<QString> startedIn;

    bool choose(QWidget*) override {
        offered.push_back(fileName_);
        startedIn.push_back(startFolder_);
        if (answers.empty())
            return false;
        const std::optional<QString> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return false;
        fileNames_ = answer->split(QLatin1Char('\n'));
        fileName_ = fileNames_.first();
        return true;
    }
};
