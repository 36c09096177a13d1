/*
 * Backs the automatic-deletion settings tab. It reads the current AppSettings from an attached
 * SettingsController and turns the deletion fields into list positions, fixed choice texts and a
 * summary sentence. It also turns the tab's choices back into single-field updates. Every getter
 * goes through shown(), which is null before a controller is attached or after it is destroyed, so
 * each getter then gives a neutral value: false, -1 or empty. Setters launch the update without
 * waiting for it, and the stored result comes back through the controller's stateChanged, which
 * re-emits changed.
 */
#include "features/settings/presentation/auto_delete_settings_tab_model.h"

#include "core/async/launch.h"
#include "core/providers/app_container.h"
#include "features/settings/presentation/settings_controller.h"

#include <algorithm>
#include <array>

namespace {

// The offered retention periods in days. A stored period not in this list, such as 14, shows no
// selection.
constexpr std::array<std::int64_t, 9> kRetentionDays{7, 15, 30, 45, 60, 90, 120, 180, 365};
// Hours 00–23 and minutes 00–59 are offered, so a list position equals the value it stands for.
constexpr int kHours = 24;
constexpr int kMinutes = 60;

QString twoDigits(std::int64_t value) {
    // Pads to two digits with leading zeros, so 3 becomes "03" and 12 stays "12". Longer numbers
    // are left whole.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Position i holds the text of i, which lets hourIndex and minuteIndex use the stored value
// directly as the position.
QStringList twoDigitTexts(int count) {
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        texts.append(twoDigits(i));
    }
    return texts;
}

// A stored value inside [0, count) is its own position; anything else gives -1. For example, hour
// 24 gives -1 and minute 5 gives 5.
int indexBelow(std::int64_t value, int count) {
    return value >= 0 && value < count ? int(value) : -1;
}

} // namespace

AutoDeleteSettingsTabModel::AutoDeleteSettingsTabModel(QObject* parent)
    : ContainerBoundModel(parent) {}

// Drops every connection from the old controller to this model first, so that only the current
// controller drives changed. The final emit makes QML reread all properties against the new
// source.
void AutoDeleteSettingsTabModel::attach(SettingsController* settings) {
    if (settings_) {
        QObject::disconnect(settings_, nullptr, this, nullptr);
    }
    settings_ = settings;
    if (settings) {
        QObject::connect(settings, &StateNotifierBase::stateChanged, this,
                         &AutoDeleteSettingsTabModel::changed);
    }
    emit changed();
}

void AutoDeleteSettingsTabModel::bind(AppContainer& container) {
    attach(&container.settingsController());
}

// settings_ is a QPointer, so a destroyed controller reads as absent here instead of dangling.
const AppSettings* AutoDeleteSettingsTabModel::shown() const {
    return settings_ ? &settings_->state() : nullptr;
}

bool AutoDeleteSettingsTabModel::deletionEnabled() const {
    return shown() && shown()->videoAutoDeleteEnabled;
}

// Each text is the day count followed by a unit word, in the same order as kRetentionDays, so
// position and period line up.
QStringList AutoDeleteSettingsTabModel::retentionTexts() const {
    QStringList texts;
    for (const std::int64_t days : kRetentionDays) {
        texts.append(QString::number(days) + QStringLiteral(" วัน"));
    }
    return texts;
}

QStringList AutoDeleteSettingsTabModel::hourTexts() const {
    return twoDigitTexts(kHours);
}

QStringList AutoDeleteSettingsTabModel::minuteTexts() const {
    return twoDigitTexts(kMinutes);
}

// Finds the stored period by exact match. For example, 30 days gives position 2, and 14 days gives
// -1.
int AutoDeleteSettingsTabModel::retentionIndex() const {
    if (!shown()) {
        return -1;
    }
    const auto it = std::find(kRetentionDays.begin(), kRetentionDays.end(),
                              shown()->videoAutoDeleteRetentionDays);
    return it == kRetentionDays.end() ? -1 : int(it - kRetentionDays.begin());
}

int AutoDeleteSettingsTabModel::hourIndex() const {
    return shown() ? indexBelow(shown()->videoAutoDeleteHour, kHours) : -1;
}

int AutoDeleteSettingsTabModel::minuteIndex() const {
    return shown() ? indexBelow(shown()->videoAutoDeleteMinute, kMinutes) : -1;
}

QString AutoDeleteSettingsTabModel::summaryText() const {
    return shown() ? summary(*shown()) : QString();
}

// When deletion is off, gives a fixed sentence. When it is on, the sentence carries the daily time
// as HH:MM and the retention days. For example, hour 3, minute 0 and 30 days give "03:00" and
// "30".
QString AutoDeleteSettingsTabModel::summary(const AppSettings& settings) {
    if (!settings.videoAutoDeleteEnabled) {
        return QStringLiteral("ขณะนี้ยังปิดการลบวิดีโออัตโนมัติอยู่");
    }
    return QStringLiteral("ระบบจะตรวจลบทุกวันเวลา ") + twoDigits(settings.videoAutoDeleteHour) +
           QLatin1Char(':') + twoDigits(settings.videoAutoDeleteMinute) +
           QStringLiteral(" และลบวิดีโอที่เก่ากว่า ") +
           QString::number(settings.videoAutoDeleteRetentionDays) + QStringLiteral(" วัน");
}

// Each change is handed to the daily deletion by the controller; the tab does not wait for it.
void AutoDeleteSettingsTabModel::setDeletionEnabled(bool enabled) {
    if (settings_) {
        // Only the named field of the designated-initializer patch gets a value.
        launch(settings_->setVideoAutoDeleteSettings({.enabled = enabled}));
    }
}

void AutoDeleteSettingsTabModel::chooseRetention(int index) {
    // Range-checked against the list. Position 8 stores 365 days, and position 9 or -1 does
    // nothing.
    if (settings_ && index >= 0 && std::size_t(index) < kRetentionDays.size()) {
        launch(settings_->setVideoAutoDeleteSettings(
            {.retentionDays = kRetentionDays[std::size_t(index)]}));
    }
}

void AutoDeleteSettingsTabModel::chooseHour(int index) {
    // The position is the hour itself, because hourTexts lists 00 to 23 in order.
    if (settings_ && index >= 0 && index < kHours) {
        launch(settings_->setVideoAutoDeleteSettings({.hour = index}));
    }
}

void AutoDeleteSettingsTabModel::chooseMinute(int index) {
    if (settings_ && index >= 0 && index < kMinutes) {
        launch(settings_->setVideoAutoDeleteSettings({.minute = index}));
    }
}
