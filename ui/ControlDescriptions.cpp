// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlDescriptions.h"

#include "Player.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace {

// Negative seconds read as 0:00; seconds are padded to two digits, so 65 reads 1:05 and 600 reads
// 10:00.
QString minutesAndSeconds(int seconds) {
    seconds = std::max(seconds, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Every change is announced to assistive tools, so only real changes are made.
void describe(QWidget* control, const QString& description) {
    if (control->accessibleDescription() != description)
        control->setAccessibleDescription(description);
}

// The name is set every time; only the description goes through the change check.
void nameAndDescribe(QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    describe(control, description);
}

// The repeat mark and the analyzer box are pictures; Qt alone would offer them as a filler
// (ignored by screen readers) and as a frame (taken for a window).
constexpr const char* kRoleProperty = "zemplayAccessibleRole";

// Installed as an accessibility factory, it is asked about every object: only widgets carrying the
// role property get a plain QAccessibleWidget with that role, and returning null leaves every
// other object to Qt's own interfaces.
QAccessibleInterface* pictureInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    const QVariant role = widget ? widget->property(kRoleProperty) : QVariant();
    return role.isValid() ? new QAccessibleWidget(widget, QAccessible::Role(role.toInt()))
                          : nullptr;
}

void giveRole(QWidget* control, QAccessible::Role role) {
    // The function-local static installs the factory once, on the first call, however many
    // controls get a role.
    static const bool installed = (QAccessible::installFactory(pictureInterface), true);
    (void)installed;
    // Stored as an int, so the property goes into a QVariant and pictureInterface turns it back
    // into the role.
    control->setProperty(kRoleProperty, int(role));
}

} // namespace

ControlDescriptions::ControlDescriptions(const Controls& controls, Player& player, QObject* parent)
    : QObject(parent), controls_(controls), player_(player) {
    giveRole(controls_.repeatMark, QAccessible::Graphic);
    giveRole(controls_.analyzerBox, QAccessible::Animation);
    nameAndDescribe(controls_.openButton, QStringLiteral("Open"),
                    QStringLiteral("Chooses audio files and plays them in turn"));
    nameAndDescribe(controls_.playButton, QStringLiteral("Play"),
                    QStringLiteral("Plays the track from the start, or resumes it when paused"));
    nameAndDescribe(controls_.pauseButton, QStringLiteral("Pause"),
                    QStringLiteral("Pauses the track where it is"));
    nameAndDescribe(controls_.stopButton, QStringLiteral("Stop"),
                    QStringLiteral("Stops the track; Play starts it again from the beginning"));
    nameAndDescribe(controls_.titleBox, QStringLiteral("Title"),
                    QStringLiteral("The title of the open track"));
    nameAndDescribe(controls_.analyzerBox, QStringLiteral("Analyzer"),
                    QStringLiteral("A dancer that moves to the music while the analyzer is on"));
    // These three get only a name here; the describe calls below set their descriptions from the
    // current values at once.
    controls_.seekBar->setAccessibleName(QStringLiteral("Position"));
    controls_.volumeBar->setAccessibleName(QStringLiteral("Volume"));
    controls_.repeatMark->setAccessibleName(QStringLiteral("Repeat"));
    describeSeekBar();
    describeVolumeBar();
    describeRepeatMark(player_.repeat());

    // The player's signals cover changes the program makes; transportEnabledChanged matters
    // because with no track open the bar reads No track open.
    connect(&player_, &Player::seekBarChanged, this, &ControlDescriptions::describeSeekBar);
    connect(&player_, &Player::transportEnabledChanged, this,
            &ControlDescriptions::describeSeekBar);
    connect(&player_, &Player::volumeChanged, this, &ControlDescriptions::describeVolumeBar);
    connect(&player_, &Player::repeatChanged, this, &ControlDescriptions::describeRepeatMark);
    // The user's own moves, including a thumb that is still held.
    connect(controls_.seekBar, &QAbstractSlider::sliderMoved, this,
            &ControlDescriptions::describeSeekBar);
    // valueChanged also catches moves the program makes to the bar, which sliderMoved alone would
    // miss.
    connect(controls_.seekBar, &QAbstractSlider::valueChanged, this,
            &ControlDescriptions::describeSeekBar);
    connect(controls_.volumeBar, &QAbstractSlider::sliderMoved, this,
            &ControlDescriptions::describeVolumeBar);
    connect(controls_.volumeBar, &QAbstractSlider::valueChanged, this,
            &ControlDescriptions::describeVolumeBar);
}

// Both parts go through minutesAndSeconds, so a negative value reads 0:00.
QString ControlDescriptions::positionText(int seconds, int length) {
    return QStringLiteral("%1 of %2").arg(minutesAndSeconds(seconds), minutesAndSeconds(length));
}

QString ControlDescriptions::volumeText(int volume) {
    return QStringLiteral("%1%").arg(volume);
}

// Where the thumb is, which is the player's position unless the user holds it elsewhere; a
// long track's bar counts in steps of several seconds.
void ControlDescriptions::describeSeekBar() {
    // The bar counts steps, not seconds: with a 5-second step, position 13 and maximum 40 on a
    // 198-second track read 1:05 of 3:18, as 40 times 5 is capped at the length.
    const QAbstractSlider* bar = controls_.seekBar;
    const int64_t step = player_.seekStepSeconds();
    // A negative length counts as 0; the products are worked out in 64 bits before capping, then
    // fit in an int.
    const int64_t length = std::max(player_.track().length, 0);
    describe(controls_.seekBar,
             player_.trackOpen() ? positionText(int(std::min(bar->sliderPosition() * step, length)),
                                                int(std::min(bar->maximum() * step, length)))
                                 : QStringLiteral("No track open"));
}

void ControlDescriptions::describeVolumeBar() {
    // sliderPosition rather than value, so a volume thumb still held is read where it is.
    describe(controls_.volumeBar, volumeText(controls_.volumeBar->sliderPosition()));
}

void ControlDescriptions::describeRepeatMark(bool on) {
    describe(controls_.repeatMark,
             on ? QStringLiteral("Repeat is on: the track starts again at its end")
                : QStringLiteral("Repeat is off"));
}
