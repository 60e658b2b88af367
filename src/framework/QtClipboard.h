#pragma once
// The clipboard and drag and drop with Qt: the universal data table under a private MIME type, and
// 8-bit text converted through the configured code page.
#include "ClipboardTarget.h"

#include <QString>
#include <Qt>

class QMimeData;
class QWidget;

// The MIME type that carries the universal data table.
extern const QString kUniversalMimeType;

// A new QMimeData with the content (the caller or Qt owns it).
QMimeData* ToMimeData(const ClipboardContent& content);
// The content of dropped or pasted data; empty for null or foreign data.
ClipboardContent FromMimeData(const QMimeData* data);

class QtClipboard final : public ClipboardTarget {
public:
    bool Put(const ClipboardContent& content) override;
    ClipboardContent Get() const override;
    bool HasUniversal() const override;
    // From the widget under the pointer (the one the user pressed in); nothing when there is none.
    void StartDrag(const ClipboardContent& content) override;
};

// Drags the content from a widget (copy only); returns the action the drop took.
Qt::DropAction StartDrag(QWidget* source, const ClipboardContent& content);
