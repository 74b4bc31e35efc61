#pragma once
// The pipeline's form of an error of the CSV record reader.

#include "common/pipeline_error.h"
#include "platform/csv/csv_reader.h"

namespace corvane {

// A CSV reader error as a pipeline error (also for readers of CSV inputs
// that go through platform::CsvReader themselves).
PipelineError csv_pipeline_error(const platform::CsvReadError& error);

}  // namespace corvane
