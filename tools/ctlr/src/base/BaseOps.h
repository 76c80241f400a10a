#pragma once

namespace ctlr {
class OperationTable;
// The operations every controller understands.
void AddBaseOperations(OperationTable& table);
} // namespace ctlr
