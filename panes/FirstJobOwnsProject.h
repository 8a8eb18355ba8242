// Projects whose first job decides drops and deletes alone (its type code 9, 20, 23 or 26).
#pragma once

class CTessaroDoc;

bool FirstJobOwnsProject(CTessaroDoc* doc);
