#pragma once

// ScriptedDialog: an open dialog for window tests. Each choose() pops the next answer: a file
// name (accepted, kept as fileName(); its folder, when it exists, becomes current as the real
// dialog makes it) or std::nullopt (cancelled). With no answers left it cancels. offered
// records the name it was offered at each use.

#include "OpenDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

class ScriptedDialog : public OpenDialog {
  public:
    std::deque<std::optional<QString>> answers;
    std::vector<QString> offered;

    bool choose(QWidget*) override {
        offered.push_back(fileName_);
        if (answers.empty())
            return false;
        const std::optional<QString> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return false;
        fileName_ = *answer;
        QDir::setCurrent(QFileInfo(fileName_).absolutePath());
        return true;
    }
};
