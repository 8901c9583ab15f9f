// The three commands, each on a loaded module, each answering its exit
// status (exit_status.h). With --json each writes its own members into the
// outcome's document, between its head and its errors; an error of its own
// (a record file whose write failed) it hands to the outcome.
#pragma once

#include "model_file.h"
#include "options.h"
#include "outcome.h"
#include "output.h"
#include "record_file.h"
#include "sim_host/mx_array.h"

namespace blockhost {

int runSizesCommand(const simhost::LoadedModule& module, const Options& options, Outcome& outcome, Output& out);
// record: where the record goes (--rtw), made before the command; null for none.
int runRoadCommand(const simhost::LoadedModule& module, const Options& options, RecordFile* record, Outcome& outcome,
                   Output& out);
// The model is read and checked before the module is loaded. Each block's
// settings are moved to its road: the model is the command's to use up.
int runModelCommand(const simhost::LoadedModule& module, const Options& options, Model& model, RecordFile* record,
                    Outcome& outcome, Output& out);

}  // namespace blockhost
