/*
 * Converts between an optional packed time, its text and a Qt date-time edit that can also hold no
 * date. No date is not a separate flag but the edit's minimum value, so reading, writing, keys and
 * steps compare with it or set it. Text comes in through PickerValueFromText and SetValue, and
 * goes out through GetValue and PickerText.
 */
#include "DateTimePicker.h"

#include <QKeyEvent>

namespace {

// The value that stands for "no date": before every valid packed time, shown as a blank.
const QDateTime& NullMarker()
{
    static const QDateTime marker(QDate(1899, 12, 31), QTime(0, 0), Qt::UTC);
    return marker;
}

QString Text(const std::u16string& s) { return QStringView(s).toString(); }

} // namespace

QString PickerText(const std::optional<PackedTime>& value, bool longYear)
{
    if (!value)
        return QString();
    // 09:30:00 has no seconds and is written to the minute; 00:00:00 falls through to the date
    // alone, so midnight and a bare date read the same.
    PackedTime t = *value;
    t.centisecond = 0;
    if (t.second != 0)
        return Text(longYear ? t.FormatDateLongTime() : t.FormatDateTime());
    if (t.hour != 0 || t.minute != 0)
        return Text(longYear ? t.FormatDateLongHourMinute() : t.FormatDateHourMinute());
    if (t.year != 0 || t.month != 0 || t.day != 0)
        return Text(longYear ? t.FormatDateLong() : t.FormatDate());
    return QString();
}

std::optional<PackedTime> PickerValueFromText(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    PackedTime t;
    PackedTimeFromText(t, text.toStdU16String(), false);
    t.centisecond = 0;
    if (PackedTimeIsEmpty(t) || PackedTimeValidate(t) != 0)
        return std::nullopt;
    return t;
}

CDTPicker::CDTPicker(QWidget* parent, const QString& displayFormat) : FeWindowOf<QDateTimeEdit>(parent)
{
    // Calendar fields only: no time zone may move an hour that does not exist locally.
    setTimeSpec(Qt::UTC);
    // Qt shows the special text when the value equals the minimum, so the minimum must be the
    // marker itself. The text is one space because an empty one switches the feature off.
    setMinimumDateTime(NullMarker());
    setMaximumDateTime(QDateTime(QDate(2999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    setSpecialValueText(QStringLiteral(" "));
    setDisplayFormat(displayFormat);
    setCalendarPopup(true);
    setDateTime(NullMarker());
}

bool CDTPicker::IsNull() const { return dateTime() == NullMarker(); }

std::optional<PackedTime> CDTPicker::GetValue() const
{
    if (IsNull())
        return std::nullopt;
    const QDateTime v = dateTime();
    PackedTime t;
    t.year = static_cast<std::uint16_t>(v.date().year());
    t.month = static_cast<std::uint8_t>(v.date().month());
    t.day = static_cast<std::uint8_t>(v.date().day());
    t.hour = static_cast<std::uint8_t>(v.time().hour());
    t.minute = static_cast<std::uint8_t>(v.time().minute());
    t.second = static_cast<std::uint8_t>(v.time().second());
    return t;
}

void CDTPicker::SetValue(const std::optional<PackedTime>& value)
{
    // Qt ignores an invalid date-time, so without this test a bad value would leave the earlier
    // date standing.
    if (!value || PackedTimeIsEmpty(*value) || PackedTimeValidate(*value) != 0) {
        setDateTime(NullMarker());
        return;
    }
    const PackedTime& t = *value;
    setDateTime(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC));
}

void CDTPicker::LeaveNull()
{
    // Midnight makes PickerText give the date alone until a time is entered.
    setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC));
}

void CDTPicker::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete) {
        setDateTime(NullMarker());
        e->accept();
        return;
    }
    // On no date the edit shows its blank and keeps Tab for its sections, which it has none of:
    // the keyboard would be caught in the field. Tab goes on to the next control instead.
    if (IsNull() && (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        e->accept();
        // The qualified call passes over the edit's own override, which moves between sections.
        QWidget::focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
        return;
    }
    const bool editingKey = !e->text().isEmpty() && e->text()[0].isPrint();
    // The key is used up: typing 5 on no date brings today's date, not day 5.
    if (IsNull() && editingKey) {
        LeaveNull();
        e->accept();
        return;
    }
    FeWindowOf<QDateTimeEdit>::keyPressEvent(e);
}

void CDTPicker::stepBy(int steps)
{
    // The first step only brings today; stepping starts with the next one.
    if (IsNull()) {
        LeaveNull();
        return;
    }
    FeWindowOf<QDateTimeEdit>::stepBy(steps);
}

QString DTPickerGetText(const CDTPicker& picker) { return PickerText(picker.GetValue(), false); }

QString DTPickerGetTextLong(const CDTPicker& picker) { return PickerText(picker.GetValue(), true); }

void DTPickerSetText(CDTPicker& picker, const QString& text) { picker.SetValue(PickerValueFromText(text)); }
