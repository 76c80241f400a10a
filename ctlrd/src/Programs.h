// The programs of the models that keep them: the list, and one program as
// the document that the tool's `program get` writes and `program set` reads.
#pragma once

#include "LineWorker.h"

namespace ctlrd {

// {"programs":[{"number","steps"}]}: the programs in use (free slots left out).
CallOutcome ProgramList(Corvane::Controlers::DeviceDriverBase& driver);
// The document of program `number`: the program's records and a "device" stamp.
CallOutcome ProgramDocument(Corvane::Controlers::DeviceDriverBase& driver, int number);

} // namespace ctlrd
