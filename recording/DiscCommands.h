// The recorder side of the document's disc commands (Make Disc, Disc Info, Erase, Close Session).
#pragma once

// Installs the services the document's disc commands use.
void RegisterDiscCommandServices();
// Whether the first chosen recorder can erase rewritable media (write modes bit 31).
bool FirstRecorderCanErase();
