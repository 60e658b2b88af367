#pragma once
// The hyperlink label: underlined text in the link colour that opens its target when clicked, with
// a hand cursor. Once any link of the program was opened, every link shows the visited colour.
#include "ColorRef.h"

#include <QFont>
#include <QLabel>
#include <QString>

#include <functional>
#include <optional>

class CStaticLink : public QLabel {
public:
    // Kinds of label: plain text left, centred or right; any other kind (a picture) is drawn as a
    // normal label.
    enum StaticStyle { TextLeft = 0, TextCenter = 1, TextRight = 2, Picture = 3 };

    // Opens a target; false when it could not be opened. Replaced by tests.
    using Opener = std::function<bool(const QString& target)>;

    explicit CStaticLink(const QString& text = QString(), QWidget* parent = nullptr);

    // What a click opens; empty = the label's own text, taken at the first click.
    void SetTarget(const QString& target) { target_ = target; }
    const QString& Target() const { return target_; }
    void SetStaticStyle(int style);
    int GetStaticStyle() const { return style_; }
    bool IsTextStyle() const { return style_ >= TextLeft && style_ <= TextRight; }

    // The colour the text is drawn in now.
    COLORREF TextColor() const;

    // What a click does: open the target; a failure beeps, a success marks every link visited.
    void Open();

    static constexpr COLORREF kLinkColor = 0xFF0000;    // blue
    static constexpr COLORREF kVisitedColor = 0x800080; // purple

    static bool IsVisited();
    static void SetVisited(bool visited);
    // Null restores the desktop's opener (the address as the user would type it).
    static void SetOpener(Opener opener);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    COLORREF linkColor_ = kLinkColor;
    COLORREF visitedColor_ = kVisitedColor;
    QString target_;
    std::optional<QFont> underlined_; // made once from the label's font
    int style_ = TextLeft;
};
