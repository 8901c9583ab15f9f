// The three commands, each on a loaded module, each answering its exit
// status (exit_status.h).
#pragma once

#include "model_file.h"
#include "options.h"
#include "output.h"
#include "record_file.h"
#include "sim_host/mx_array.h"

namespace blockhost {

int runSizesCommand(const simhost::LoadedModule& module, const Options& options, Output& out);
// record: where the record goes (--rtw), made before the command; null for none.
int runRoadCommand(const simhost::LoadedModule& module, const Options& options, RecordFile* record, Output& out);
// The model is read and checked before the module is loaded.
int runModelCommand(const simhost::LoadedModule& module, const Options& options, const Model& model, RecordFile* record,
                    Output& out);

}  // namespace blockhost
