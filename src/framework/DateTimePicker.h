#pragma once
// The date-time picker: a date-time edit with an explicit "no date" state, read and written as an
// optional packed time. The text conversions are widget-free (PickerText, PickerValueFromText) and
// the DTPicker* functions apply them to a picker.
#include "FeWindow.h"
#include "PackedTime.h"

#include <QDateTimeEdit>
#include <QString>

#include <optional>

// The packed time of a picker value as text: with seconds when the second is not 0, else to the
// minute when the hour or minute is not 0, else the date alone when any date field is not 0; the
// empty text for no date. longYear writes four-digit years. Centiseconds are not shown.
QString PickerText(const std::optional<PackedTime>& value, bool longYear);
// A day/month/year hour:minute:second text as a picker value: no date for an empty text, a text that
// reads as the empty time, or fields that make no calendar date.
std::optional<PackedTime> PickerValueFromText(const QString& text);

class CDTPicker : public FeWindowOf<QDateTimeEdit> {
public:
    // displayFormat: the Qt display format of the edit ("dd/MM/yyyy" for dates alone).
    explicit CDTPicker(QWidget* parent = nullptr, const QString& displayFormat = QStringLiteral("dd/MM/yyyy"));

    // Year, month, day, hour, minute and second of the value (centiseconds 0); nothing for no date.
    std::optional<PackedTime> GetValue() const;
    // Nothing, the empty time or a time that is no calendar date sets the no-date state.
    void SetValue(const std::optional<PackedTime>& value);
    bool IsNull() const;

protected:
    // Delete sets no date; the first other key on no date starts from today.
    void keyPressEvent(QKeyEvent* e) override;
    void stepBy(int steps) override;

private:
    void LeaveNull();
};

QString DTPickerGetText(const CDTPicker& picker);
QString DTPickerGetTextLong(const CDTPicker& picker);
void DTPickerSetText(CDTPicker& picker, const QString& text);
