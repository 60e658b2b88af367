#pragma once
// Moving a body-codec record into and out of a message.
#include "MsgRecord.h"
#include "CommServ.h"

// Copies type, header byte, address and body of a received message into the record; the result of
// the copy (0 or R_NO_MEMORY).
Result MsgRecordFromCommMsg(MsgRecord& record, const CommServMsg& message);
// Sets the message's type and header byte, its destination address and its body from the record.
// Non-zero on success (0: the address is longer than 255 bytes or no memory).
int MsgRecordToCommMsg(CommServMsg& message, const MsgRecord& record);
