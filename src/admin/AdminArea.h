#pragma once
// Administration as one area of the program: editor pages, the events, news and hot-line windows,
// the reference lists' filter bars, and the notices to the voice program.
void RegisterAdminArea();
