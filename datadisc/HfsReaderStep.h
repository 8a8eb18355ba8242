// The HFS volume reader's one start-up: its volume list is emptied once, before the source browser or a data
// disc mounts a volume, so both share one list and one series of reference numbers.
#pragma once

void RegisterHfsReaderStep();
