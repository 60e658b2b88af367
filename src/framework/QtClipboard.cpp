/*
 * Translates between ClipboardContent and Qt's QMimeData, for the clipboard and for dragging
 * alike. Put and both StartDrag functions send through ToMimeData, and Get reads through
 * FromMimeData. The universal table and the text are independent: either may be absent.
 */
#include "QtClipboard.h"

#include "CodePage.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

const QString kUniversalMimeType = QStringLiteral("application/x-qel-universal-format");

QMimeData* ToMimeData(const ClipboardContent& content)
{
    auto* data = new QMimeData;
    if (content.universal)
        data->setData(kUniversalMimeType,
                      QByteArray(reinterpret_cast<const char*>(content.universal->data()),
                                 static_cast<qsizetype>(content.universal->size())));
    if (content.text8)
        data->setText(QStringView(NarrowToWide(*content.text8)).toString());
    return data;
}

ClipboardContent FromMimeData(const QMimeData* data)
{
    ClipboardContent content;
    if (!data)
        return content;
    if (data->hasFormat(kUniversalMimeType)) {
        const QByteArray bytes = data->data(kUniversalMimeType);
        // A format that is present with no bytes yields an empty table, not an absent one.
        content.universal.emplace(bytes.begin(), bytes.end());
    }
    if (data->hasText())
        content.text8 = WideToNarrow(data->text().toStdU16String());
    return content;
}

bool QtClipboard::Put(const ClipboardContent& content)
{
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb)
        return false;
    // The clipboard takes ownership of the new object, so it must not be deleted here.
    cb->setMimeData(ToMimeData(content));
    return true;
}

ClipboardContent QtClipboard::Get() const
{
    QClipboard* cb = QGuiApplication::clipboard();
    return cb ? FromMimeData(cb->mimeData()) : ClipboardContent{};
}

bool QtClipboard::HasUniversal() const
{
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    return data && data->hasFormat(kUniversalMimeType);
}

Qt::DropAction StartDrag(QWidget* source, const ClipboardContent& content)
{
    // Allocated on the heap because Qt disposes of the drag itself; exec returns only when the
    // drag has ended.
    auto* drag = new QDrag(source);
    drag->setMimeData(ToMimeData(content));
    return drag->exec(Qt::CopyAction);
}

void QtClipboard::StartDrag(const ClipboardContent& content)
{
    QWidget* source = QApplication::widgetAt(QCursor::pos());
    if (!source)
        source = QApplication::focusWidget();
    // The :: is needed: inside the class the plain name finds only the one-argument member.
    if (source)
        ::StartDrag(source, content);
}
