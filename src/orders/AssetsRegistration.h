#pragma once

// Registers the asset and auction dialogs, pages and panels with the shell.
void RegisterAssetAndAuctionWindows();
