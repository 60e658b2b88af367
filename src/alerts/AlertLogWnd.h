#pragma once
// The Alert Log tab: every alert fired in this run, newest first, nine columns over the
// environment's LogAlerts. The window keeps no copy of the alerts: its model reads the list row by
// row. A row dragged away drags the alert's instrument or news row, a double click opens it, a right
// press marks or unmarks it (Shift: every row), the marks the alert box's "&Remove selected" takes.
#include "AlertsDataEnv.h"
#include "CurWnd.h"
#include "DSTableBase.h"
#include "HeaderWnd.h"
#include "ListWnd.h"

#include <QObject>
#include <QPointer>

// The table model of the log: never opened on the Data Server, its rows are the entries of
// LogAlerts (row r = entry count - 1 - r). Its lock is the shared Data-Server lock; LogAlerts is
// taken inside it.
class AlertLogModel final : public DSTableBase, public AlertLogViewSink {
public:
    explicit AlertLogModel(DSConnectionManager& manager);
    ~AlertLogModel() override;

    // Enters the model in the environment's log views (null: forgets it).
    void Attach(CAlertsDataEnv* env);
    CAlertsDataEnv* Env() const { return env_; }
    const CAlertItem& Current() const { return current_; }

    // Right press on a row: flips its mark, or with Shift sets every mark to the opposite of the
    // pressed row's; false when the row does not exist.
    bool MarkRow(std::int32_t row, bool shift);
    // Activation of a row: click (open its tab) or drag, from the window given (may be null).
    bool ActivateRow(std::int32_t row, bool click, QWidget* window);

    // AlertLogViewSink (called holding LogAlerts and the section: the reset is posted).
    bool WantsReset() const override { return env_ && notify_; }
    void OnAlertsReset() override;
    void OnEnvironmentGone() override;

    // DSDataSource: never opened, so no event arrives.
    void OnBegin() override {}
    void OnAddRow(RowReader&) override {}
    void OnUpdateRow(RowReader&) override {}
    void OnDeleteRow(RowReader&) override {}
    void OnSynchronized() override {}

    // DSTableBase
    void Open(std::int32_t) override {}
    void OpenDynamic() override {}
    void OpenStatic() override {}
    int WaitSynchronized(std::int32_t) override { return 1; }
    std::int32_t GetRowCount() override;
    int SelectRow(std::int32_t index) override;
    std::int32_t IndexOfId(std::uint32_t) override { return -1; }
    std::int32_t FindPrefix(const QString&, std::int32_t) override { return -1; }
    std::int32_t FindExact(const QString&, std::int32_t) override { return -1; }
    std::uint32_t GetRowId(std::int32_t) override { return 0; }
    std::int32_t GetCurrentId() override { return -1; }
    void GetCellText(std::int32_t column, QString& text, const CurRate*) override;
    void GetListCellText(std::int32_t column, QString& text, const CurRate*) override;
    int IsCellEmphasized(std::int32_t column) override;
    int DrawCell(void* painter, const void* rect, std::int32_t column) override;
    void ExportCurrentRow(CFEDataObject&, void*) override {}
    int CopyRowToClipboard(std::int32_t, void*) override { return 0; }
    int StartRowDrag(std::int32_t, void*) override { return 0; }
    int PasteFromClipboard(std::intptr_t) override { return 0; }
    bool CanPasteFromClipboard() override { return false; }
    std::int32_t GetColorGroup() override { return 11; }
    void RefreshColors() override {}
    std::uint32_t GetCellTextColor(std::int32_t) override { return 0; }

private:
    CAlertsDataEnv* env_ = nullptr;
    bool notify_ = false;
    CAlertItem current_;
    QObject poster_; // resets reach the list on the user-interface thread through it
};

// The text of a log column for a fired alert (columns 0 to 8; others empty).
QString AlertLogCellText(const CAlertItem& alert, std::int32_t column);

// The list of the log: a right press on a row marks it and opens no context menu (below the rows
// the list's menu follows as usual); a drag or a double click activates.
class CAlertLogList final : public CFEListWnd {
public:
    CAlertLogList() : CFEListWnd(0) {}
    AlertLogModel* Model() const { return static_cast<AlertLogModel*>(GetModel()); }
    void DragRow(std::int32_t row) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // The menu event of a press that marked a row is taken without a menu. X11 sends it right
    // after the press, other systems after the release.
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool pressMarked_ = false;
};

class CAlertLogWnd final : public CFECurWnd {
public:
    static constexpr std::uint16_t CommandId = 1195;

    // Attached to the environment when one is given.
    explicit CAlertLogWnd(CAlertsDataEnv* env = nullptr);
    ~CAlertLogWnd() override;

    void Attach(CAlertsDataEnv* env);

    std::uint16_t GetCommandId() override { return CommandId; }
    QString GetTitle() override { return QStringLiteral("Alert Log"); }
    QString GetSettingsKey() override { return QStringLiteral("CAlertLogWnd"); }
    QSize GetPreferredSize() override { return {400, 150}; }
    LogFont GetLogFont() override;
    const DropAcceptEntry* GetAcceptTable() override;
    std::intptr_t OnMessage(FeMessage& m) override;

    HeaderedListWnd* Header() const { return header_; }
    CAlertLogList* List() const { return list_; }
    AlertLogModel& Model() { return model_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    AlertLogModel model_;
    CAlertLogList* list_;
    HeaderedListWnd* header_;
};
