#pragma once
// Decoded requests applied to the simulated tables, shared by ROOT.BackServ and ROOT.master.
#include "BackServ.h"
#include "DataServer.h"
#include "MsgBodies.h"

#include <functional>
#include <string>

namespace vorna::sim::backserv {

CoreMsgReply Accept(std::uint32_t number, const std::string& text, const std::string& info = {});
CoreMsgReply Refuse(const std::string& text, std::uint8_t result = 1, std::uint16_t status = 0);

// Each returns the reply; a refusal changes no table.
CoreMsgReply ApplyFirm(DataServer* tables, const MsgFirm& m);
CoreMsgReply ApplyIssue(DataServer* tables, const MsgIssue& m);
CoreMsgReply ApplyWorkstation(DataServer* tables, const MsgWorkstation& m);
CoreMsgReply ApplyTrade(DataServer* tables, const std::string& sender, const MsgTrade& m);
// Trade and repo reports (TradeReports.cpp): the status a new report is filed with ("CS" 12,
// "KIV" 14, "T+N" 24, else 1), the contra's side of its row, and a later step of a report.
int NewReportStatus(const MsgTrade& m);
RowValues ContraSideOf(DataServer* tables, const MsgTrade& m);
CoreMsgReply ApplyTradeStep(DataServer* tables, const MsgTrade& m);
CoreMsgReply ApplyRegistry(DataServer* tables, const MsgRegistry& m);
CoreMsgReply ApplyNews(DataServer* tables, const MsgNews& m);
CoreMsgReply ApplyRightSale(DataServer* tables, const MsgRightSale& m);
CoreMsgReply ApplyOrder(DataServer* tables, const std::string& sender, const MsgOrder& m);
CoreMsgReply ApplyQuote(DataServer* tables, const std::string& sender, const MsgQuote& m);
CoreMsgReply ApplyAssetOut(DataServer* tables, const MsgAssetOut& m);

// Answers a request with the common reply body: the next script of the desk first (a transport
// error, a refusal or a short body answer without applying anything; other fields override the
// reply), else what apply makes.
void Answer(ServiceHost& host, RequestDesk& desk, const SimMessage& request,
            const std::function<CoreMsgReply()>& apply);

// The Data Server's tables of this router (null when it runs no ".ds"); tests may also wire them
// with RequestDesk::SetTables.
inline DataServer* LocateTables(ServiceHost& host) { return DataServerService::Of(host); }

// The local time now, as a packed time and in the tables' text form.
PackedTime Now();
std::string TimeText(const PackedTime& t);

} // namespace vorna::sim::backserv
