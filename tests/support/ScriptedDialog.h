#pragma once

// ScriptedDialog: an open dialog for window tests. Each ShowOpen pops the next answer: a file
// name (accepted: stored in FileName) or std::nullopt (cancelled). With no answers left it
// cancels. seen records the properties as they stood at each ShowOpen.

#include "CommonDialog.h"

#include <QString>
#include <deque>
#include <optional>
#include <vector>

class ScriptedDialog : public CommonDialog {
  public:
    struct Seen {
        bool CancelError;
        int Flags;
        QString Filter;
        int FilterIndex;
        QString FileName;
    };

    std::deque<std::optional<QString>> answers;
    std::vector<Seen> seen;

    bool ShowOpen(QWidget*) override {
        seen.push_back(Seen{CancelError, Flags, Filter, FilterIndex, FileName});
        if (answers.empty())
            return false;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return false;
        FileName = *answer;
        return true;
    }
};
