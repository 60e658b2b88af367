#pragma once
// The News page of the lower strip: publishes, changes (by sending the item anew) and withdraws the
// items of the news table with a type-8 request to the back office. A news row carries no body, so
// a dropped item's body is read with a one-time Data-Server read of its own. The fields live in
// NewsEditFields, which composes the request body and takes dropped rows without widgets.
#include "EditorPages.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class DSConnectionManager;
class NewsBodySource;
class QPlainTextEdit;

inline constexpr std::uint16_t kNewsRequestType = 8;
inline constexpr unsigned kNewsTemplate = 5240;
// The request carries at most this many characters of subject (the QEL mark included) and body; the
// edits hold no more, and a longer text is refused rather than cut on the way out.
inline constexpr int kNewsSubjectLimit = 80;
inline constexpr int kNewsBodyEditLimit = 4095;
// Put in front of the subject when the prefix mark is set.
inline constexpr const char* kNewsSubjectPrefix = "!QEL!";

// The sources the page offers (any other typed text is sent too).
QStringList NewsSourceNames();

struct NewsEditFields {
    QString id, status, subject, body, source;
    int important = 0;
    int prefixMark = 0;

    // Empty when subject and body fit the request; otherwise the text that says which limit they pass.
    QString LimitError() const;
    // Empty when a new item has what the news list needs to show it: a source (the list leaves out
    // items without one) and a subject (its line in the list). Otherwise the text that says what
    // is missing.
    QString MissingError() const;
    // The body for the action ('N' always carries id 0); the author is the Name3 part of the login
    // name. nullopt when a delete names no record, or a new item lacks a field or passes a limit.
    std::optional<MsgNews> Compose(char action, const QString& author) const;
    // Id, subject and source from the row; body, status and "important" emptied; the prefix mark
    // keeps its state. Returns the id whose body is to be read.
    std::uint32_t Fill(const CFEDataObject& data);
    // Empties every text and clears "important"; the prefix mark keeps its state.
    void Clear();
};

extern const DropAcceptEntry kNewsAccept[];

class CNewsAdminDlg : public CAdminEditorDlg {
public:
    // manager: the Data-Server connection the body is read from (null: the program's).
    explicit CNewsAdminDlg(DSConnectionManager* manager = nullptr, QWidget* parent = nullptr);
    ~CNewsAdminDlg() override;

    bool CreatePage(QWidget* strip) override;
    std::uint16_t GetCommandId() override { return 5303; }
    QString GetTitle() override { return QStringLiteral("News"); }
    QString GetSettingsKey() override { return QStringLiteral("CNewsAdminDlg"); }
    const DropAcceptEntry* GetAcceptTable() override { return kNewsAccept; }
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    void OnCancel() override;
    // Also the multi-line body.
    bool UpdateData(bool saveAndValidate) override;

    NewsEditFields& Fields() { return fields_; }

protected:
    bool ComposeBody(char action, MsgRecord& record, CommServMsg& request) override;
    void TakeNewId(std::uint32_t id) override { fields_.id = QString::number(id); }
    void ClearFields() override { fields_.Clear(); }

private:
    void OpenBody(std::uint32_t id);
    void ShowArrivedBody();

    DSConnectionManager& manager_;
    std::unique_ptr<NewsBodySource> source_;
    QPlainTextEdit* bodyEdit_ = nullptr;
    QString bodyShown_; // the body edit's last text within the limit
    NewsEditFields fields_;
};
