#include "DataModelPorts.h"

#include "DSConnectionManager.h"
#include "Log.h"
#include "Notifier.h"
#include "RegistryCaches.h"
#include "TableListener.h"

#include <QCoreApplication>

std::uint32_t ColorTableSource::GetColor(int group, int item)
{
    if (!theColorTable)
        return DefaultColorSource().GetColor(group, item);
    return theColorTable->GetColor(group, item);
}

void QtDataServerErrorSink::ShowDataServerError(const std::u16string& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        WriteLog(text + u"\n");
        return;
    }
    // Queued even on the UI thread: the caller may hold the Data-Server lock there too.
    QMetaObject::invokeMethod(
        app,
        [text] {
            GetNotifier().MessageBox(text, QCoreApplication::applicationName().toStdU16String(), BoxButtons::Ok,
                                     BoxIcon::Error);
        },
        Qt::QueuedConnection);
}

namespace {

CurrencyRowListener* ListenerOf(void* context) { return static_cast<CurrencyRowListener*>(context); }

// A moved row's new place is one of the two ends; the group ignores a code it already holds.
const TableListener kCurrencyListener = {
    [](void* c) { ListenerOf(c)->OnCurrencyReset(); },
    [](void* c, std::int32_t first, std::int32_t last) {
        ListenerOf(c)->OnCurrencyRow(first);
        ListenerOf(c)->OnCurrencyRow(last);
    },
    [](void* c, std::int32_t index) { ListenerOf(c)->OnCurrencyRow(index); },
    [](void*, std::int32_t) {},
    [](void* c, std::int32_t index) { ListenerOf(c)->OnCurrencyRow(index); },
};

} // namespace

CurrencyCacheSource::CurrencyCacheSource(DSConnectionManager& manager)
    : manager_(manager), cache_(std::make_unique<CurrencyCache>(manager))
{
}

CurrencyCacheSource::~CurrencyCacheSource() = default;

int CurrencyCacheSource::RowCount() const
{
    DSLockGuard lock(manager_, "CurrencyCacheSource::RowCount");
    return cache_->GetRowCount();
}

std::optional<QString> CurrencyCacheSource::CodeAt(int row) const
{
    DSLockGuard lock(manager_, "CurrencyCacheSource::CodeAt");
    if (row < 0 || row >= cache_->GetRowCount())
        return std::nullopt;
    return cache_->RowAt(row).item_name;
}

void CurrencyCacheSource::AddListener(CurrencyRowListener* listener)
{
    cache_->AddListener(&kCurrencyListener, listener);
}

// The notices run under the Data-Server lock, which RemoveListener takes: once it returns, no
// notice for this listener is in progress or to come.
void CurrencyCacheSource::RemoveListener(CurrencyRowListener* listener) { cache_->RemoveListener(listener); }
