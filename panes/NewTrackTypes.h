// Which project types can put a new track at a place of the project: the trial record a type's new
// track would have, and the types of the type list that the document accepts there.
#pragma once

#include <vector>

#include "ZebRecords.h"

class CDragInfo;
class CTessaroDoc;

// An empty track record of the type's default track mode; SESSION from the type's flags, and with
// firstLast also FIRSTJOB and LASTJOB.
ZEB_TRACKINFO TrialTrackRecord(const ZEB_PLUGINFO& type, bool firstLast);

// Whether the document may add a job of the type with a new track at the table position (and, with a
// payload, whether the type takes the payload's items).
bool TypeFitsAt(CTessaroDoc& doc, ZEB_PLUGINFO* type, int position, const CDragInfo* payload, bool firstLast);

// The types tried at a place: only the project's type while a project with a type has no jobs, else
// every enabled type of the list.
std::vector<ZEB_PLUGINFO*> TypesToTry(CTessaroDoc& doc);
