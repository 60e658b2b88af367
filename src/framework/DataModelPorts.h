#pragma once
// The window framework's side of the data model's ports: the colour look-up over the program's
// colour table, the Data-Server error box, and the currency list that feeds the colour table's
// currency group. InstallFramework installs them.
#include "ColorTable.h"
#include "DataPorts.h"

#include <memory>

class CurrencyCache;
class DSConnectionManager;

// Colours of the program's colour table (theColorTable); the data model's default colours while
// there is no table.
class ColorTableSource final : public ColorSource {
public:
    std::uint32_t GetColor(int group, int item) override;
};

// Shows "Data Server Error:" boxes. It is called on the messaging library's thread with the
// Data-Server lock held, so it only queues the text to the user-interface thread; the box is shown
// there through the installed Notifier (error icon, the application's name as caption).
class QtDataServerErrorSink final : public DataServerErrorSink {
public:
    void ShowDataServerError(const std::u16string& text) override;
};

// The currency group's row source: a currency cache of its own over the Registry section
// "bl_currency". Listeners are told on the library's thread under the Data-Server lock (a reset,
// and every row inserted, updated or moved); readers from the user-interface thread take the lock.
class CurrencyCacheSource final : public CurrencyRowSource {
public:
    explicit CurrencyCacheSource(DSConnectionManager& manager);
    ~CurrencyCacheSource() override;

    int RowCount() const override;
    std::optional<QString> CodeAt(int row) const override;
    void AddListener(CurrencyRowListener* listener) override;
    void RemoveListener(CurrencyRowListener* listener) override;

    CurrencyCache& Cache() { return *cache_; }

private:
    DSConnectionManager& manager_;
    std::unique_ptr<CurrencyCache> cache_;
};
